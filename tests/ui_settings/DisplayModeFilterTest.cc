// The resolution list's choice of display modes, over given lists of modes; and, on a private
// Xvfb, what the server reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/DisplayModes.h"
#include "tests/support/XvfbProcess.h"

namespace {

using platform::DisplayMode;

// The filter gets modes and current; kept is what it must return, in that order. A mode reads
// width, height, bits per pixel, frequency.
struct FilterCase {
  const char* name;
  std::vector<DisplayMode> modes;
  DisplayMode current;
  std::vector<DisplayMode> kept;
};

// Together the rows say that a mode stays when its depth and refresh equal the current mode's, it
// is at least 800 x 600, and it differs from the last mode kept. So 60, 75, 60 Hz at one size
// leaves a single entry, while a 1280 x 720 in between keeps both. The current mode need not be
// listed itself.
const FilterCase kCases[] = {
    {"nothing listed", {}, {1920, 1080, 32, 60}, {}},
    {"same depth and refresh kept in order",
     {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 32, 60}},
     {1920, 1080, 32, 60},
     {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 32, 60}}},
    {"other refresh dropped",
     {{1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1280, 1024, 32, 75}, {1280, 1024, 32, 60}},
     {1920, 1080, 32, 60},
     {{1920, 1080, 32, 60}, {1280, 1024, 32, 60}}},
    {"other depth dropped",
     {{1024, 768, 16, 60}, {1024, 768, 32, 60}},
     {1024, 768, 32, 60},
     {{1024, 768, 32, 60}}},
    {"below 800 x 600 dropped, the edges kept",
     {{800, 600, 32, 60}, {799, 600, 32, 60}, {800, 599, 32, 60}, {640, 480, 32, 60}},
     {1920, 1080, 32, 60},
     {{800, 600, 32, 60}}},
    {"consecutive duplicates dropped",
     {{1920, 1080, 32, 60}, {1920, 1080, 32, 60}, {1280, 720, 32, 60}},
     {1920, 1080, 32, 60},
     {{1920, 1080, 32, 60}, {1280, 720, 32, 60}}},
    {"a duplicate after a dropped mode still follows the kept one",
     {{1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1920, 1080, 32, 60}},
     {1920, 1080, 32, 60},
     {{1920, 1080, 32, 60}}},
    {"duplicates apart from each other both kept",
     {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 60}},
     {1920, 1080, 32, 60},
     {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 60}}},
    {"unknown refresh matches unknown",
     {{1280, 800, 32, 0}},
     {1280, 800, 32, 0},
     {{1280, 800, 32, 0}}},
};

// Makes lists comparable with EXPECT_EQ and readable when they differ: {1920, 1080, 32, 60}
// becomes "1920x1080x32@60 ", and an empty list the empty string. Order counts.
std::string Text(const std::vector<DisplayMode>& modes) {
  std::string text;
  for (const DisplayMode& mode : modes) {
    text += std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
            std::to_string(mode.bitsPerPixel) + "@" + std::to_string(mode.frequency) + " ";
  }
  return text;
}

TEST(DisplayModeFilter, Table) {
  for (const FilterCase& row : kCases) {
    EXPECT_EQ(Text(platform::FilterDisplayModes(row.modes, row.current)), Text(row.kept))
        << row.name;
  }
}

// Covers a display nobody serves and an unset variable.
TEST(DisplayModes, NoDisplayGivesNothing) {
  const char* saved = getenv("DISPLAY");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  setenv("DISPLAY", ":9999", 1);
  EXPECT_FALSE(platform::ReadDisplayModes().has_value());
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::ReadDisplayModes().has_value());
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
}

// Xvfb offers one mode, its screen size, without timings.
TEST(DisplayModes, XvfbReportsItsScreen) {
  // Lives to the end of the test, so the server is up while the modes are read.
  testing_support::XvfbProcess xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  const std::optional<platform::DisplayModeReport> report = platform::ReadDisplayModes();
  // Done before the assertions, so a failing one can't leave DISPLAY naming a server that is about
  // to stop.
  unsetenv("DISPLAY");
  ASSERT_TRUE(report.has_value());
  // Frequency 0 stands for the missing timings; the filter still keeps the mode, since 0 equals
  // the current mode's 0.
  const DisplayMode screen{1280, 800, 32, 0};
  EXPECT_EQ(Text(report->modes), Text({screen}));
  EXPECT_EQ(Text({report->current}), Text({screen}));
  EXPECT_EQ(Text(platform::FilterDisplayModes(report->modes, report->current)), Text({screen}));
}

}  // namespace
