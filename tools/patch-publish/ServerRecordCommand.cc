/*
 * Checks a server address piece by piece, then encodes it with the remote folder, pack mode and
 * deployment label into a record file. WriteServerRecord runs the address and length checks before
 * it encodes, so refused input leaves an existing output file alone. The deployment settings must
 * be in place before the call.
 */
#include "tools/patch-publish/ServerRecordCommand.h"

#include <charconv>
#include <system_error>

#include "app/ServerRecord.h"
#include "app/ServerRecordFormat.h"
#include "core/Deployment.h"
#include "platform/AtomicFile.h"

namespace publish {
namespace {

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

}  // namespace

std::string CheckServerAddress(std::string_view address) {
  const size_t slash = address.find('/');
  // "host:8080/a/b" splits into host "host", port "8080" and path "a/b". Where no "/" or ":" is
  // found, npos makes substr take the whole rest.
  const std::string_view hostPort = address.substr(0, slash);
  const size_t colon = hostPort.find(':');
  const std::string_view host = hostPort.substr(0, colon);
  if (host.empty()) return "the server address has no host";
  for (char c : host) {
    if (!IsHostCharacter(c)) return "the host holds '" + std::string(1, c) + "'";
  }
  if (colon != std::string_view::npos) {
    const std::string_view port = hostPort.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so the end check is what refuses "80x". Numbers too
    // large for `value` come back as an error code.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
      return "the port must be a number from 1 to 65535";
    }
  }
  if (slash != std::string_view::npos) {
    if (std::string why = CheckRemoteFolder(address.substr(slash + 1)); !why.empty()) {
      // Drops the first word of CheckRemoteFolder's message, so the rest can follow this text.
      // Without a space, npos + 1 is 0 and the message stays whole.
      return "the server path is not usable: " + why.substr(why.find(' ') + 1);
    }
  }
  if (address.size() >= app::server_record::kServerSize) {
    return "the server address is longer than " +
           std::to_string(app::server_record::kServerSize - 1) + " bytes";
  }
  return "";
}

std::string WriteServerRecord(const ServerRecordOptions& o) {
  if (std::string why = CheckServerAddress(o.server); !why.empty()) return why;
  // Only the length is checked here; the folder's form has to be checked by the caller.
  if (o.remoteFolder.size() >= app::server_record::kRemoteFolderSize) {
    return "the remote folder is longer than " +
           std::to_string(app::server_record::kRemoteFolderSize - 1) + " bytes";
  }
  const core::DeploymentSettings& deployment = core::Deployment();
  app::ServerRecord record;
  record.serverAddress = o.server;
  record.remoteFolder = o.remoteFolder;
  record.zoneLabel = deployment.zoneLabel;
  record.packMode = o.packMode;
  const app::ServerRecordBytes bytes = app::EncodeServerRecord(record, deployment.recordPassword);
  const int rc = platform::WriteFileAtomically(
      o.out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
  if (rc != 0) return o.out + ": " + std::generic_category().message(rc);
  return "";
}

}  // namespace publish
