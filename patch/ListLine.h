// One line of a file list ("GameDataFileList.txt", "GameDataTranslateFileList.txt" and their
// "_old" copies), read and written.
//
//   name:date:size:crc
//
//   name  the file's path below the game folder as written ("\" or "/" separators); a double
//         quote groups text holding ":" and stays part of the name
//   date  local date-time, fourteen digits YYYYMMDDhhmmss; missing parts count as 0
//   size  decimal, signed 32-bit
//   crc   CRC-32C of the file's bytes: decimal, "0x" hexadecimal or "0"-led octal
//
// A line that does not split into exactly four fields is no entry. The writer makes the form
// the launcher reads back to the same values: the publisher writes decimal CRCs, the file's
// local modification time, and names the reader keeps as they are (no ":" or quote).
//
// Pure functions; the date conversions read the process's time zone (mktime, localtime_r).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "patch/LocalHourCache.h"

namespace patch {

// The values of one list line; the name exactly as written, viewing the parsed line.
struct ListLineFields {
  std::u16string_view name;
  int64_t time = 0;
  int32_t size = 0;
  uint32_t crc = 0;
  // The size field is digits only (blanks around allowed) and `size` holds it unchanged: no
  // sign, no value beyond 2^31 - 1 cut down to fit. A line without it names no storable size.
  bool sizeExact = false;
};

// The fields of a line (UTF-16, without its terminator), or nothing when it is not a list line.
// `name` views `line`, which must outlive it; nothing is allocated.
std::optional<ListLineFields> ParseListLine(std::u16string_view line);
// The same, converting the date through `hours`: the same results, fewer zone reads for the
// lines of one list.
std::optional<ListLineFields> ParseListLine(std::u16string_view line, LocalHourCache& hours);

// Seconds since 1970-01-01 UTC of a date field read as local time, daylight saving decided
// by the time zone. Parts beyond the field's length count as 0 (month 0 is December of the
// year before); a date before 1970 or past 3000 gives -1.
int64_t ListTimeToSeconds(std::u16string_view field);
int64_t ListTimeToSeconds(std::u16string_view field, LocalHourCache& hours);

// An unsigned number in the base its prefix chooses ("0x" 16, "0" 8, else 10), after blanks
// and an optional sign, read up to the first character that is no digit; a value beyond 32
// bits gives 0xFFFFFFFF. The delete history's numbers are read the same way.
uint32_t ParseListNumber(std::u16string_view text);

// Leading decimal digits after blanks and an optional sign, held to 32 bits (atoi's reading).
int32_t ParseListInteger(std::u16string_view text);
// True when `text` is decimal digits with blanks around and its value fits 0 .. 2^31 - 1.
bool IsExactListSize(std::u16string_view text);

// "YYYYMMDDhhmmss" of the local time of `seconds`.
std::string FormatListTime(int64_t seconds);

// "name:date:size:crc" in 8-bit text, without a line end.
std::string FormatListLine(std::string_view name, int64_t time, int32_t size, uint32_t crc);

}  // namespace patch
