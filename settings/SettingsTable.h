// The key table of "client.ini": one row per setting, driving both the reader and the writer.
//
// Rows come in the order lines are written: the commented settings, the marker flags, the text
// entries, then the settings that are only read. Each row names where its value lives in
// SettingValues (one of the member pointers, or a ZmfFlags position), the key it is written
// and read under (either may be missing), how a value read is converted, and the comment of its
// line in UTF-8 (the writer converts it to code page 950). Immutable; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings/SettingValues.h"

namespace settings {

enum class SettingKind : uint8_t {
  kInteger,  // `integer`, read by atol
  kFlag,     // `integer` holding 0 or 1, read as atol != 0
  kByte,     // `byte`, written only
  kFloat,    // `real`, read by atof
  kText,     // `text`, the value text itself
  kMarker,   // ZmfFlags position `marker`, read as atol != 0
};

enum class ReadRule : uint8_t {
  kPlain,
  kClamp,         // into low..high
  kFrequency,     // 60, 70 and 75 stay, anything else becomes 60
  kLowBits,       // only the three low bits are kept
  kTruncate,      // read as a number (atof) truncated toward zero, then clamped
  kSetsAllMutes,  // SoundMute: BGMMute and SFXMute take the same value
  kSetsMute,      // BGMMute, SFXMute: SoundMute takes the same value
};

struct SettingRow {
  const char* writeKey = nullptr;  // null: never written
  const char* readKey = nullptr;   // null: never read
  SettingKind kind = SettingKind::kInteger;
  ReadRule rule = ReadRule::kPlain;
  double low = 0;
  double high = 0;
  const char* comment = nullptr;  // UTF-8; null: a line without comment and padding
  int SettingValues::*integer = nullptr;
  float SettingValues::*real = nullptr;
  uint8_t SettingValues::*byte = nullptr;
  std::string SettingValues::*text = nullptr;
  int marker = 0;
};

// All 174 rows in write order.
std::span<const SettingRow> SettingRows();

// The row read under `key` (exact, case-sensitive), or null.
const SettingRow* FindReadKey(std::string_view key);

}  // namespace settings
