// Time zones for tests of local times. ZoneScope sets TZ for its life and restores the
// process's zone afterwards; ZoneFixture runs a test in the time zone of Central Europe
// (UTC+1, daylight saving UTC+2 from the last Sunday of March to the last Sunday of October),
// written out as a POSIX rule so no zone database is needed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace patch_lists {

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* current = getenv("TZ")) saved_ = current;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

class ZoneFixture : public ::testing::Test {
 private:
  ZoneScope zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

}  // namespace patch_lists
