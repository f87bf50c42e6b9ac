/*
 * Converts the patch server record between its fields and an enciphered block of fixed size, and
 * derives the session's settings from it. Encoding lays out the plain fields and enciphers the
 * whole block last; decoding deciphers a copy and cuts the fields out again. WriteLocaleInfo and
 * ReadServerRecord use the same deployment password, which must match for a record to read back.
 */
#include "app/ServerRecord.h"

#include <algorithm>
#include <cstring>

#include "core/Deployment.h"
#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "platform/File.h"

namespace app {
namespace {

using namespace server_record;

// Writes no NUL itself: it counts on bytes that are still zero, as EncodeServerRecord provides. A
// 20-byte text for a 16-byte field is cut to 15, leaving the last byte as terminator.
void PutText(ServerRecordBytes& bytes, size_t offset, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(bytes.data() + offset, text.data(), n);
}

std::string GetText(const ServerRecordBytes& bytes, size_t offset, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
  // The search stops at the field's end, so a field without a NUL, as a wrong password can
  // produce, never runs into the next one.
  return std::string(begin, std::find(begin, begin + size, '\0'));
}

void Cipher(ServerRecordBytes& bytes, std::string_view password, int mode) {
  const std::string key(password);  // the cipher reads the password up to its NUL
  core::PkStreamCipher cipher;
  cipher.Process(key.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()), mode);
}

ServerSettings Settings(const std::string& server, const std::string& folder, bool packMode) {
  ServerSettings s;
  s.serverAddress = core::ToWide(server);
  s.remoteFolder = core::ToWide(folder);
  s.baseAddress = core::FormatString(u"http://%s/%s", s.serverAddress, s.remoteFolder);
  s.packMode = packMode;
  return s;
}

}  // namespace

ServerRecordBytes EncodeServerRecord(const ServerRecord& record, std::string_view password) {
  ServerRecordBytes bytes{};
  PutText(bytes, kServerOffset, kServerSize, record.serverAddress);
  PutText(bytes, kRemoteFolderOffset, kRemoteFolderSize, record.remoteFolder);
  PutText(bytes, kZoneOffset, kZoneSize, record.zoneLabel);
  bytes[kPackModeOffset] = record.packMode ? 1 : 0;
  Cipher(bytes, password, core::PkStreamCipher::kEncipherInPlace);
  return bytes;
}

ServerRecord DecodeServerRecord(const ServerRecordBytes& enciphered, std::string_view password) {
  ServerRecordBytes bytes = enciphered;
  Cipher(bytes, password, core::PkStreamCipher::kDecipherInPlace);
  ServerRecord record;
  record.serverAddress = GetText(bytes, kServerOffset, kServerSize);
  record.remoteFolder = GetText(bytes, kRemoteFolderOffset, kRemoteFolderSize);
  record.zoneLabel = GetText(bytes, kZoneOffset, kZoneSize);
  // Read as signed: 1 to 127 mean on, while 0 and 128 to 255 (negative as int8_t) mean off.
  record.packMode = static_cast<int8_t>(bytes[kPackModeOffset]) > 0;
  return record;
}

ServerRecord BuiltInServerRecord() {
  const core::DeploymentSettings& d = core::Deployment();
  // The order must follow the members of ServerRecord; the first three are all texts, so a swap
  // would still compile.
  return {d.patchServer, d.remoteFolder, d.zoneLabel, d.packMode};
}

void WriteLocaleInfo() {
  const ServerRecordBytes bytes =
      EncodeServerRecord(BuiltInServerRecord(), core::Deployment().recordPassword);
  platform::File file = platform::File::Open("./locale.info", platform::File::Mode::kWrite);
  if (file.IsOpen()) file.WriteAll(bytes.data(), bytes.size());
}

ServerSettings ReadServerRecord(std::string_view path) {
  const ServerRecord builtIn = BuiltInServerRecord();
  ServerSettings settings = Settings(builtIn.serverAddress, builtIn.remoteFolder, true);
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return settings;
  ServerRecordBytes bytes;
  if (file.Read(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    return settings;
  }
  const ServerRecord record = DecodeServerRecord(bytes, core::Deployment().recordPassword);
  // Taken as a whole: an empty field in the record stays empty and does not fall back to the
  // built-in value.
  return Settings(record.serverAddress, record.remoteFolder, record.packMode);
}

}  // namespace app
