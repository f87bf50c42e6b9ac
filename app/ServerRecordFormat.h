// The server record: "UpgradeClient.bin" (read at every session start) and "locale.info"
// (written with the built-in values as a template for it).
//
// 428 bytes, enciphered as one stream with the PKWARE stream cipher keyed by the record
// password, from the cipher's initial key state, without an encryption header. Plain layout:
//
//   offset  size  field
//        0   128  patch server: host, optional ":port", optional "/path"; 8-bit, NUL-padded
//      128   260  remote folder below the server; 8-bit, NUL-padded
//      388    32  zone label ("UpgradeClient US"), not read back
//      420     4  signed 32-bit, written 0, not read back
//      424     1  pack mode: signed byte, > 0 means the game's data lives in pack archives
//      425     3  reserved, written 0
#pragma once

#include <cstddef>

namespace app::server_record {

constexpr size_t kServerOffset = 0;
constexpr size_t kServerSize = 128;
constexpr size_t kRemoteFolderOffset = 128;
constexpr size_t kRemoteFolderSize = 260;
constexpr size_t kZoneOffset = 388;
constexpr size_t kZoneSize = 32;
constexpr size_t kUnusedOffset = 420;
constexpr size_t kPackModeOffset = 424;
constexpr size_t kReservedOffset = 425;
constexpr size_t kRecordSize = 428;

}  // namespace app::server_record
