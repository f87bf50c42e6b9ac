#include "patch/SelfUpdate.h"

#include <optional>
#include <span>
#include <system_error>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "patch/LauncherSignature.h"
#include "patch/PackageUnpack.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"
#include "platform/VersionLabel.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr char16_t kLauncherKey[] = u"launcher.exe";
constexpr char16_t kLauncherName[] = u"Launcher.exe";
constexpr char16_t kWorkFolder[] = u"new_gamedata";
constexpr char16_t kOldList[] = u"GameDataFileList_old.txt";

std::string Narrow(std::u16string_view path) {
  return core::ToNarrow(path);
}

std::optional<std::string> ReadSmall(const std::u16string& path, size_t maxBytes) {
  std::string bytes;
  const std::string resolved = platform::ResolveGamePath(Narrow(path));
  if (platform::ReadWholeFile(resolved, maxBytes, &bytes) != 0) return std::nullopt;
  return bytes;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const char16_t* CheckName(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kMissing:
      return u"missing";
    case SignatureCheck::kMalformed:
      return u"malformed";
    default:
      return u"bad";
  }
}

}  // namespace

SelfUpdate::SelfUpdate(CDownloadClient& client, PatchHost& host, pack::PackCtrl& pack,
                       const std::atomic<bool>& stopRequested, NeedsUpdateFn needsUpdate)
    : m_Client(client),
      m_Host(host),
      m_Pack(pack),
      m_StopRequested(stopRequested),
      m_NeedsUpdate(std::move(needsUpdate)),
      m_Exec(platform::ReplaceProcess),
      m_EndProcess([](int exitCode) { platform::EndProcess(exitCode); }) {}

std::u16string SelfUpdate::Path(std::u16string_view name) const {
  std::u16string path = m_WorkPrefix;
  path += name;
  return path;
}

SelfUpdate::Result SelfUpdate::Run() {
  const FILELIST* listed = g_NewFileList.Find(kLauncherKey);
  if (listed == nullptr) {
    m_Host.ShowMessageBox({"Important file miss", "Upgrade Error", platform::MessageButtons::kOk,
                           platform::MessageIcon::kError, platform::MessageAnswer::kOk});
    return {false, SessionState::kLauncherMissing};
  }
  const FILELIST entry = *listed;
  if (!m_NeedsUpdate(entry)) return {false, SessionState::kOk};

  const std::u16string folder = Path(kWorkFolder);
  platform::MakeFolder(Narrow(folder));
  const std::u16string package = folder + u"\\_" + kLauncherName;
  const std::u16string unpacked = UnpackedPath(m_WorkPrefix, kLauncherName);
  const std::u16string target = Path(kLauncherName);
  if (!m_Client.Download(kLauncherKey, u"_Launcher.exe", package,
                         static_cast<uint32_t>(entry.size))) {
    return {false, SessionState::kOk};
  }
  if (!SignatureAccepted(package)) {
    platform::RemoveFile(Narrow(package));
    return {false, SessionState::kChecksum};
  }
  uint32_t packageCrc = 0;
  if (!UnpackToDisk(m_Pack, unpacked, 0, &packageCrc)) return {false, SessionState::kUnpackFailed};

  uint32_t crc = 0;
  core::CCrc32().Crc32cFile(Narrow(unpacked), &crc);
  if (crc != entry.crc) {
    report::WriteSessionReport(u"%u:%u", entry.crc, crc);
    platform::RemoveFile(Narrow(unpacked));
    return {false, SessionState::kChecksum};
  }
  if (!ZoneMatches(unpacked)) {
    m_Host.ShowMessageBox({"Wrong Zone Version", "--Upgrade--Self close",
                           platform::MessageButtons::kOk, platform::MessageIcon::kNone,
                           platform::MessageAnswer::kOk});
    m_EndProcess(0);
    return {false, SessionState::kOk};  // only when the process end was replaced (tests)
  }
  if (!Replace(unpacked, target)) {
    report::WriteSessionReport(u"%s -> %s copy fail.", unpacked, target);
    return {false, SessionState::kOk};
  }
  g_OldFileList.Insert(entry);
  platform::SetWriteTime(Narrow(target), entry.time);
  return {true, SessionState::kOk};
}

bool SelfUpdate::SignatureAccepted(const std::u16string& package) {
  const std::string& keyText = core::Deployment().updatePublicKey;
  if (keyText.empty()) {
    report::WriteSessionReport(u"%s update is not signed: no update key is configured",
                               kLauncherName);
    return true;
  }
  const std::optional<PublicKey> key =
      m_Release != nullptr ? std::optional<PublicKey>(m_Release->Key()) : ParsePublicKey(keyText);
  if (!key) {
    report::WriteSessionReport(u"%s update refused: updatePublicKey is not a key", kLauncherName);
    return false;
  }
  const std::u16string signaturePath = package + u".sig";
  platform::RemoveFile(Narrow(signaturePath));
  std::optional<std::string> signature;
  if (FetchSignature(signaturePath)) signature = ReadSmall(signaturePath, kMaxSignatureFile);
  platform::RemoveFile(Narrow(signaturePath));
  const std::optional<std::string> bytes = ReadSmall(package, kMaxLauncherBytes);
  if (m_Release != nullptr) {
    const std::optional<ReleaseEntry> signedEntry = m_Release->Find(kLauncherName);
    if (!bytes || !signedEntry || Sha256Of(*bytes) != signedEntry->package) {
      report::WriteSessionReport(u"%s update refused: the package differs from the signed release",
                                 kLauncherName);
      return false;
    }
  }
  const SignatureCheck check =
      bytes ? CheckSignature(Bytes(*bytes), signature, *key) : SignatureCheck::kBad;
  if (check == SignatureCheck::kValid) return true;
  report::WriteSessionReport(u"%s update refused: signature %s", kLauncherName, CheckName(check));
  return false;
}

bool SelfUpdate::FetchSignature(const std::u16string& local) {
  for (int attempt = 0; attempt < kSignatureAttempts; ++attempt) {
    if (m_StopRequested.load()) return false;
    if (m_Client.Transfer(u"launcher.exe.sig", u"_Launcher.exe.sig", local, 0) ==
        TransferResult::kOk) {
      return true;
    }
  }
  return false;
}

bool SelfUpdate::ZoneMatches(const std::u16string& unpacked) {
  platform::VersionLabel label;
  const platform::VersionLabelResult result = platform::ReadVersionLabel(Narrow(unpacked), &label);
  return result == platform::VersionLabelResult::kOk &&
         label.internalName == core::Deployment().zoneLabel;
}

bool SelfUpdate::Replace(const std::u16string& unpacked, const std::u16string& target) {
  const std::optional<std::string> bytes = ReadSmall(unpacked, kMaxLauncherBytes);
  if (!bytes) return false;
  const std::string resolved = platform::ResolveGamePath(Narrow(target));
  return platform::WriteFileAtomically(resolved, *bytes, 0755) == 0;
}

int SelfUpdate::Restart(const std::vector<std::string>& arguments) {
  platform::RemoveFile(Narrow(Path(kOldList)));
  std::vector<std::string> argv = {Narrow(kLauncherName), "-noreborn"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string path = platform::ResolveGamePath(Narrow(Path(kLauncherName)));
  if (path.find('/') == std::string::npos) path = "./" + path;
  const int error = m_Exec(path, argv);
  report::WriteSessionReport(u"%s -noreborn restart failed: %s", kLauncherName,
                             std::generic_category().message(error));
  return error;
}

}  // namespace patch
