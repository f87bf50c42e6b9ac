// LocalHourCache: local calendar times to seconds since 1970-01-01 UTC, as mktime gives them
// with daylight saving decided by the time zone, for reading many list dates in a row.
//
// mktime reloads the time zone on every call (a stat of the zone file each time). Within one
// hour of the local calendar that has a single UTC offset and is neither skipped nor repeated
// by a zone change, a time is the hour's start plus minutes and seconds; the cache keeps those
// starts, one mktime per distinct hour. Any other time (a minute or second outside 0..59, an
// hour next to a zone change, a conversion error) goes to mktime itself, so every result is
// mktime's. Fields are struct tm's (year since 1900, month 0..11, out-of-range values
// normalised as mktime does).
//
// Use one cache for one batch of conversions (one list): the time zone is read when an hour is
// first met. Not thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace patch {

class LocalHourCache {
 public:
  // mktime's seconds for the local time, tm_isdst -1; -1 when it cannot be represented.
  int64_t Seconds(int year, int month, int day, int hour, int minute, int second);

 private:
  struct Hour {
    std::array<int, 4> key{};  // year, month, day, hour as given
    bool filled = false;
    bool linear = false;  // start + minute * 60 + second is mktime's result
    int64_t start = 0;
  };
  static constexpr size_t kSlots = 256;

  Hour m_hours[kSlots];
};

}  // namespace patch
