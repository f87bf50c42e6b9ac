#include "patch/LocalHourCache.h"

#include <climits>
#include <ctime>

namespace patch {
namespace {

int64_t LocalToSeconds(int year, int month, int day, int hour, int minute, int second,
                       struct tm* normalised) {
  struct tm tm = {};
  tm.tm_year = year;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const int64_t seconds = static_cast<int64_t>(mktime(&tm));
  if (normalised != nullptr) *normalised = tm;
  return seconds;
}

// The UTC offset in force at `seconds`, or a value no zone has when it cannot be told.
long OffsetAt(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : LONG_MIN;
}

}  // namespace

int64_t LocalHourCache::Seconds(int year, int month, int day, int hour, int minute, int second) {
  if (minute < 0 || minute > 59 || second < 0 || second > 59) {
    return LocalToSeconds(year, month, day, hour, minute, second, nullptr);
  }
  const std::array<int, 4> key{year, month, day, hour};
  const uint32_t hash = static_cast<uint32_t>(year) * 2654435761u ^
                        static_cast<uint32_t>(month) * 40503u ^ static_cast<uint32_t>(day) * 97u ^
                        static_cast<uint32_t>(hour);
  Hour& slot = m_hours[(hash ^ (hash >> 8)) % kSlots];
  if (!slot.filled || slot.key != key) {
    struct tm start;
    slot.key = key;
    slot.filled = true;
    slot.start = LocalToSeconds(year, month, day, hour, 0, 0, &start);
    // The hour is plain when it began on the hour (no gap moved it) and the offset is the
    // same one second before it and right after it (no change inside, none repeating it).
    // localtime_r uses the zone mktime has just read without reading it again.
    slot.linear = slot.start != -1 && start.tm_min == 0 && start.tm_sec == 0 &&
                  OffsetAt(slot.start - 1) == start.tm_gmtoff &&
                  OffsetAt(slot.start + 3600) == start.tm_gmtoff;
  }
  if (!slot.linear) return LocalToSeconds(year, month, day, hour, minute, second, nullptr);
  return slot.start + minute * 60 + second;
}

}  // namespace patch
