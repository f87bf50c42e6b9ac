#include "app/StringTableParser.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace app {
namespace {

bool IsLineEnd(char16_t c) {
  return c == u'\r' || c == u'\n';
}

// The field up to the first pair of tabs or pair of spaces: the padding before "=" and the
// gap before a trailing comment.
std::u16string_view CutAtPadding(std::u16string_view field) {
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    if ((field[i] == u'\t' || field[i] == u' ') && field[i + 1] == field[i]) {
      return field.substr(0, i);
    }
  }
  return field;
}

// Stores the entry of one line; true when its key was new.
bool ParseLine(std::u16string_view line, core::TinyMap<core::Tinystr>& table) {
  if (line.size() <= 1 || line.front() == u'#') return false;
  // Split needs a terminated text; a line holds no NUL, the text having ended at the first.
  const std::u16string terminated(line);
  core::Tinystr fields;
  fields.Split(terminated.c_str(), u'=', 2);  // the result is not needed: see the header
  const std::u16string key(CutAtPadding(fields.Part(0)));
  if (key.empty()) return false;
  const bool added = table.Find(key.c_str()) == nullptr;
  core::TinyMap<core::Tinystr>::Node* node = table.FindOrInsert(key.c_str());
  if (node == nullptr) return false;
  node->value.Assign(CutAtPadding(fields.Part(1)));
  return added;
}

}  // namespace

size_t ParseStringTable(const char16_t* units, size_t count, core::TinyMap<core::Tinystr>& table) {
  if (units == nullptr) return 0;
  const std::u16string_view text(units, std::find(units, units + count, u'\0') - units);
  size_t added = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsLineEnd(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
    if (ParseLine(text.substr(start, pos - start), table)) ++added;
  }
  return added;
}

size_t ParseStringTableBytes(std::span<const uint8_t> bytes, core::TinyMap<core::Tinystr>& table) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return ParseStringTable(units.data(), units.size(), table);
}

}  // namespace app
