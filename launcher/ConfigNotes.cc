#include "launcher/ConfigNotes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "platform/AtomicFile.h"
#include "platform/GamePath.h"

namespace launcher {
namespace {

constexpr size_t kMaxModBytes = 64 * 1024;
// Far more than a system's whole CA bundle (about 200 KiB).
constexpr size_t kMaxCaFileBytes = 16 * 1024 * 1024;

// Printable ASCII without spaces, and not empty; this is how a record that decodes to garbage is
// noticed.
bool IsAddressText(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
}

struct RecordProblem {
  std::string text;     // empty when the record can be used
  bool builtIn = true;  // the session falls back to the built-in server
};

// Why the server record cannot be used. A whole record is read as it is (app/ServerRecord.h),
// however it deciphers, so only a missing or short one gives the built-in server.
RecordProblem FindRecordProblem() {
  std::string bytes;
  const int error =
      platform::ReadWholeFile(platform::ResolveGamePath("UpgradeClient.bin"), 64 * 1024, &bytes);
  if (error != 0) return {std::strerror(error)};
  if (bytes.size() < app::server_record::kRecordSize) return {"too short"};
  app::ServerRecordBytes record{};
  std::copy_n(bytes.begin(), record.size(), record.begin());
  const app::ServerRecord decoded =
      app::DecodeServerRecord(record, core::Deployment().recordPassword);
  if (!IsAddressText(decoded.serverAddress)) return {"damaged (no server address in it)", false};
  return {"", false};
}

// Why the deployment's CA file cannot be used; empty when it can (or is not used).
std::string CaFileProblem() {
  const core::DeploymentSettings& deployment = core::Deployment();
  if (!deployment.httpsTransport || deployment.caFile.empty()) return {};
  std::string text;
  if (const int error = platform::ReadWholeFile(deployment.caFile, kMaxCaFileBytes, &text);
      error != 0) {
    return std::strerror(error);
  }
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return "no PEM certificate in it";
  }
  return {};
}

}  // namespace

void NoteUnusableConfiguration(std::FILE* out) {
  if (const RecordProblem problem = FindRecordProblem(); problem.builtIn) {
    std::fprintf(out, "Launcher: UpgradeClient.bin: %s; using the built-in server %s\n",
                 problem.text.c_str(), core::Deployment().patchServer.c_str());
  } else if (!problem.text.empty()) {
    std::fprintf(out,
                 "Launcher: UpgradeClient.bin: %s; the session uses its text as it is, so its "
                 "transfers fail: replace the file with your installation's\n",
                 problem.text.c_str());
  }
  std::string text;
  if (const int error = platform::ReadWholeFile(platform::ResolveGamePath("LauncherMod.ini"),
                                                kMaxModBytes, &text);
      error != 0) {
    std::fprintf(out, "Launcher: LauncherMod.ini: %s; using the built-in transfer settings\n",
                 std::strerror(error));
  }
  // The transfers are not made to work without it: they fail verification and say so.
  if (const std::string problem = CaFileProblem(); !problem.empty()) {
    std::fprintf(out, "Launcher: caFile %s: %s; HTTPS transfers will fail verification\n",
                 core::Deployment().caFile.c_str(), problem.c_str());
  }
  if (core::Deployment().updatePublicKey.empty()) {
    std::fprintf(out,
                 "Launcher: the release is not signed: no updatePublicKey in deployment.ini, the "
                 "server's files are trusted on their CRC-32C\n");
  }
}

}  // namespace launcher
