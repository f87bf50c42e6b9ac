/*
 * Turns one list line into its four values and writes such a line back. ParseListLine first splits
 * the line into views, then converts each field on its own; only a wrong field count rejects the
 * line, while odd field contents become fallback values such as time -1 or sizeExact false for the
 * caller to judge. Dates go through a LocalHourCache, which a caller can share across the lines of
 * one list.
 */
#include "patch/ListLine.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/Tinystr.h"
#include "platform/FileSystem.h"

namespace patch {
namespace {

constexpr uint32_t kFieldCount = 4;
// The conversion of the launcher's platform fails outside 1970..3000.
constexpr int64_t kLastSecond = 32535215999;  // 3000-12-31 23:59:59 UTC

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Skips blanks and a sign; true when the sign was "-".
bool SkipBlanksAndSign(std::u16string_view* text) {
  while (!text->empty() && IsBlank(text->front())) text->remove_prefix(1);
  bool negative = false;
  if (!text->empty() && (text->front() == u'-' || text->front() == u'+')) {
    negative = text->front() == u'-';
    text->remove_prefix(1);
  }
  return negative;
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // Not below any base in use, so every other character ends a number just as a digit too large
  // for the base does.
  return 99;
}

// The fields of a line split by core::Tinystr::Split's rules, as views into the line so that a
// line costs no allocation: the text ends at its first NUL, a double quote toggles a quoted
// state in which ":" is text (quotes stay in the fields), a field keeps its first 511 units.
struct LineFields {
  std::u16string_view field[kFieldCount];
};

// True when the line has exactly kFieldCount fields.
bool SplitLine(std::u16string_view line, LineFields* fields) {
  line = line.substr(0, line.find(u'\0'));
  uint32_t counter = 0;
  bool quoted = false;
  size_t start = 0;
  // Runs one step past the last character so that the end of the line closes the last field. Empty
  // fields count: "a::5:7" has four. An unclosed quote hides the colons after it, which leaves too
  // few fields.
  for (size_t i = 0; i <= line.size(); ++i) {
    const bool end = i == line.size();
    if (!end && line[i] == u'"') quoted = !quoted;
    if (!end && (line[i] != u':' || quoted)) continue;
    if (counter == kFieldCount) return false;
    fields->field[counter++] =
        line.substr(start, std::min<size_t>(i - start, core::Tinystr::kFieldArea - 1));
    start = i + 1;
  }
  return counter == kFieldCount;
}

// Part `index` of the date field: `width` characters from `from`, when the field is long enough.
int DatePart(std::u16string_view field, size_t from, size_t width) {
  // A part cut short counts as missing as a whole: in "2024011" the day needs eight characters, so
  // it is 0, not 1.
  if (field.size() < from + width) return 0;
  return ParseListInteger(field.substr(from, width));
}

}  // namespace

int32_t ParseListInteger(std::u16string_view text) {
  const bool negative = SkipBlanksAndSign(&text);
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    // "2147483648" gives 2147483647, and "-2147483648" comes out exact as INT_MIN.
    if (value > INT_MAX) {
      value = negative ? INT_MIN : INT_MAX;
      return static_cast<int32_t>(value);
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

bool IsExactListSize(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  // Ten characters are enough for 2147483647 and keep the sum far inside 64 bits; "9999999999"
  // passes here and fails the final comparison.
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value <= INT_MAX;
}

uint32_t ParseListNumber(std::u16string_view text) {
  const bool negative = SkipBlanksAndSign(&text);
  int base = 10;
  // "0x" is a prefix only when a hexadecimal digit follows: "0x1F" is 31, while "0xg" is read as
  // octal, stops at the "x" and gives 0.
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') &&
      DigitValue(text.size() > 2 ? text[2] : u' ') < 16) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == u'0') {
    base = 8;
  }
  uint64_t value = 0;
  for (char16_t c : text) {
    const int digit = DigitValue(c);
    if (digit >= base) break;
    value = value * base + digit;
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  const uint32_t result = static_cast<uint32_t>(value);
  // A minus sign wraps modulo 2^32: "-1" gives 4294967295.
  return negative ? 0u - result : result;
}

int64_t ListTimeToSeconds(std::u16string_view field, LocalHourCache& hours) {
  const int64_t seconds =
      hours.Seconds(DatePart(field, 0, 4) - 1900, DatePart(field, 4, 2) - 1, DatePart(field, 6, 2),
                    DatePart(field, 8, 2), DatePart(field, 10, 2), DatePart(field, 12, 2));
  // mktime's error value -1 falls under the same test as dates before 1970.
  return seconds < 0 || seconds > kLastSecond ? -1 : seconds;
}

int64_t ListTimeToSeconds(std::u16string_view field) {
  LocalHourCache hours;
  return ListTimeToSeconds(field, hours);
}

std::optional<ListLineFields> ParseListLine(std::u16string_view line, LocalHourCache& hours) {
  LineFields split;
  if (!SplitLine(line, &split)) return std::nullopt;
  ListLineFields fields;
  fields.name = split.field[0];
  fields.time = ListTimeToSeconds(split.field[1], hours);
  // The size is clamped, so it must be read together with sizeExact: "5000000000" gives 2147483647
  // and false, and ParseFileListText then refuses the entry.
  fields.size = ParseListInteger(split.field[2]);
  fields.sizeExact = IsExactListSize(split.field[2]);
  fields.crc = ParseListNumber(split.field[3]);
  return fields;
}

std::optional<ListLineFields> ParseListLine(std::u16string_view line) {
  LocalHourCache hours;
  return ParseListLine(line, hours);
}

std::string FormatListTime(int64_t seconds) {
  const platform::CalendarTime t = platform::LocalCalendar(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string FormatListLine(std::string_view name, int64_t time, int32_t size, uint32_t crc) {
  std::string line(name);
  line += ':';
  line += FormatListTime(time);
  line += ':';
  line += std::to_string(size);
  line += ':';
  // Plain decimal has no leading zero except in "0" itself, so ParseListNumber never takes the
  // written value for octal.
  line += std::to_string(crc);
  return line;
}

}  // namespace patch
