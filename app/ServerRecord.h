// Reading and writing the enciphered server record (format in ServerRecordFormat.h).
//
// The record names the patch server the session talks to. A missing or short record leaves
// the built-in values (core::Deployment()); a record that is not valid deciphers to unusable
// text, and downloads from it then fail and retry. Texts are 8-bit (UTF-8) in the record and
// UTF-16 in the engine. Pure functions apart from the file access; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/ServerRecordFormat.h"

namespace app {

struct ServerRecord {
  std::string serverAddress;
  std::string remoteFolder;
  std::string zoneLabel;
  bool packMode = true;
};

// What the session takes from the record.
struct ServerSettings {
  std::u16string serverAddress;
  std::u16string remoteFolder;
  std::u16string baseAddress;  // "http://%s/%s" of the two above
  bool packMode = true;
};

using ServerRecordBytes = std::array<uint8_t, server_record::kRecordSize>;

// The enciphered record; texts longer than their fields are cut (a field always keeps room for
// its NUL).
ServerRecordBytes EncodeServerRecord(const ServerRecord& record, std::string_view password);
// Deciphers and reads a record; the zone label is read too, for tools.
ServerRecord DecodeServerRecord(const ServerRecordBytes& bytes, std::string_view password);

// The built-in record of the deployment.
ServerRecord BuiltInServerRecord();

// Writes the built-in record to "./locale.info"; a file that cannot be written is skipped.
void WriteLocaleInfo();

// The built-in values, then those of the record at `path` when it holds 428 bytes or more.
ServerSettings ReadServerRecord(std::string_view path);

}  // namespace app
