// Runs a test in the time zone of Central Europe (UTC+1, daylight saving UTC+2 from the last
// Sunday of March to the last Sunday of October), written out as a POSIX rule so no zone
// database is needed, and restores the process's zone afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace patch_lists {

class ZoneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = getenv("TZ")) saved_ = zone;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace patch_lists
