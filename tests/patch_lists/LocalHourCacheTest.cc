// LocalHourCache gives mktime's result for every local time, in zones with whole-hour and
// half-hour daylight saving changes, across the changes and for fields out of range.
#include "patch/LocalHourCache.h"

#include <gtest/gtest.h>
#include <time.h>

#include "tests/patch_lists/ZoneFixture.h"

namespace patch_lists {
namespace {

struct Fields {
  int year, month, day, hour, minute, second;
};

// The fields as mktime takes them, daylight saving left for it to find.
struct tm ToTm(const Fields& f) {
  struct tm tm = {};
  tm.tm_year = f.year;
  tm.tm_mon = f.month;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;
  return tm;
}

int64_t Mktime(const Fields& f) {
  struct tm tm = ToTm(f);
  return static_cast<int64_t>(mktime(&tm));
}

// True when `seconds` shows the local time mktime normalises `f` to: in a repeated hour
// either instant of it is mktime's answer, depending on its previous call.
bool ShowsLocalTime(int64_t seconds, const Fields& f) {
  struct tm wanted = ToTm(f);
  mktime(&wanted);
  const time_t t = static_cast<time_t>(seconds);
  struct tm shown;
  if (localtime_r(&t, &shown) == nullptr) return false;
  return shown.tm_year == wanted.tm_year && shown.tm_mon == wanted.tm_mon &&
         shown.tm_mday == wanted.tm_mday && shown.tm_hour == wanted.tm_hour &&
         shown.tm_min == wanted.tm_min && shown.tm_sec == wanted.tm_sec;
}

TEST(LocalHourCacheTest, GivesMktimeResultAcrossZoneChanges) {
  const struct {
    const char* zone;
    Fields day;  // a day with a change
  } cases[] = {
      {"UTC0", {124, 2, 31, 0, 0, 0}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {124, 2, 31, 0, 0, 0}},           // 2024-03-31 forward
      {"CET-1CEST,M3.5.0,M10.5.0/3", {124, 9, 27, 0, 0, 0}},           // 2024-10-27 back
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", {124, 3, 7, 0, 0, 0}},  // half hour back
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", {124, 9, 6, 0, 0, 0}},  // half hour forward
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    patch::LocalHourCache cache;
    // Every 7 minutes 13 seconds over the day before, the day and the day after, twice so
    // that the second pass is answered from the cache.
    for (int pass = 0; pass < 2; ++pass) {
      for (int step = 0; step * 433 < 3 * 86400; ++step) {
        const int second = step * 433;
        const Fields f{c.day.year,    c.day.month,      c.day.day - 1,
                       second / 3600, second / 60 % 60, second % 60};
        const int64_t expected = Mktime(f);
        const int64_t got = cache.Seconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
        if (got != expected) {
          EXPECT_TRUE(ShowsLocalTime(got, f) && ShowsLocalTime(expected, f))
              << c.zone << " day " << f.day << " " << f.hour << ":" << f.minute << ":" << f.second
              << " got " << got << " expected " << expected;
        }
      }
    }
  }
}

TEST(LocalHourCacheTest, FieldsOutOfRangeAreNormalisedAsMktimeDoes) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Fields cases[] = {
      {124, 0, 1, 0, 0, 0},   {124, -1, 1, 12, 30, 0},    {124, 12, 1, 0, 0, 0},
      {124, 1, 0, 0, 0, 0},   {124, 1, 30, 0, 0, 0},      {124, 5, 1, 24, 0, 0},
      {124, 5, 1, -1, 0, 0},  {124, 5, 1, 3, 60, 0},      {124, 5, 1, 3, -1, 59},
      {124, 5, 1, 3, 99, 99}, {70, 0, 1, 0, 0, 0},        {69, 11, 31, 23, 59, 59},
      {-1900, 0, 0, 0, 0, 0}, {8099, 98, 98, 98, 98, 98}, {1100, 11, 31, 23, 59, 59},
      {124, 2, 31, 2, 30, 0}, {124, 9, 27, 2, 30, 0},     {124, 9, 27, 1, 59, 59},
  };
  patch::LocalHourCache cache;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Fields& f : cases) {
      const int64_t expected = Mktime(f);
      const int64_t got = cache.Seconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
      if (got != expected) {
        EXPECT_TRUE(ShowsLocalTime(got, f) && ShowsLocalTime(expected, f))
            << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
            << f.second << " got " << got << " expected " << expected;
      }
    }
  }
}

}  // namespace
}  // namespace patch_lists
