/*
 * Turns a set of values into the complete text of the settings file. For table rows with a write
 * key, WriteSettingsFile appends an object with the value first, then the key and, where the row
 * has one, the comment. The text grows in a local string and reaches the caller only once it is
 * complete.
 */
#include "settings/SettingsWriter.h"

#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include "settings/Cp950.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsTable.h"

namespace settings {
namespace {

// RapidJSON's output stream concept, straight into a string.
struct StringOutput {
  using Ch = char;
  void Put(char c) { text->push_back(c); }
  void Flush() {}
  std::string* text;
};

// `"`, `\` and bytes below 0x20 escaped as RapidJSON does (\b \t \n \f \r, else \u00XX with
// upper-case digits); every other byte as it is.
void AppendJsonString(std::string_view text, std::string* out) {
  StringOutput output{out};
  rapidjson::Writer<StringOutput> writer(output);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void AppendFloat(float value, std::string* out) {
  char buffer[32];
  // With six significant digits 0.7f, held as about 0.699999988, is written as 0.7.
  const double number = std::isfinite(value) ? value : 0.0;
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 6);
  out->append(buffer, result.ptr);
}

void AppendValue(const SettingRow& row, const SettingValues& values, std::string* out) {
  switch (row.kind) {
    case SettingKind::kInteger:
    case SettingKind::kFlag:
      out->append(std::to_string(values.*row.integer));
      break;
    case SettingKind::kByte:
      // to_string takes the byte as an int, so 5 gives the digit 5, not the character with code 5.
      out->append(std::to_string(values.*row.byte));
      break;
    case SettingKind::kFloat:
      AppendFloat(values.*row.real, out);
      break;
    case SettingKind::kText:
      AppendJsonString(values.*row.text, out);
      break;
    case SettingKind::kMarker:
      out->push_back(values.ZmfFlags[static_cast<size_t>(row.marker)] ? '1' : '0');
      break;
  }
}

}  // namespace

bool WriteSettingsFile(const SettingValues& values, std::string* out) {
  // Cleared first, so that the early return on a failed conversion leaves it empty.
  out->clear();
  std::string text;
  std::string comment;
  bool first = true;
  for (const SettingRow& row : SettingRows()) {
    if (row.writeKey == nullptr) continue;
    text.push_back(first ? '[' : ',');
    first = false;
    text.push_back('{');
    AppendValue(row, values, &text);
    text.append("\t:");
    const std::string_view key = row.writeKey;
    AppendJsonString(key, &text);
    if (row.comment != nullptr) {
      // The size test keeps the unsigned subtraction from wrapping for keys longer than the
      // column.
      if (key.size() < kCommentColumn) text.append((kCommentColumn - key.size()) / kTabWidth, '\t');
      if (!Utf8ToCp950(row.comment, &comment)) return false;
      text.push_back(',');
      AppendJsonString(comment, &text);
    }
    text.append("}\r\n");
  }
  text.push_back(']');
  *out = std::move(text);
  return true;
}

}  // namespace settings
