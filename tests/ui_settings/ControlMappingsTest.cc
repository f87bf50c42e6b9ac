// The graphics dialog's frame rate and brightness mappings, and the volume sliders': every
// position a player confirms shows again as itself.
#include <gtest/gtest.h>

#include "settings/Volume.h"
#include "ui/settings/ControlMappings.h"

namespace {

using namespace ui::options;

// Rates other than 30, 60 and 120 fall to entry 0, so 45, 0 and 240 all come back as 30.
TEST(ControlMappings, FrameRateTable) {
  const struct {
    int fps, entry, stored;
  } kRows[] = {{30, 0, 30}, {60, 1, 60}, {120, 2, 120}, {45, 0, 30}, {0, 0, 30}, {240, 0, 30}};
  for (const auto& row : kRows) {
    EXPECT_EQ(FpsToEntry(row.fps), row.entry) << row.fps;
    EXPECT_EQ(EntryToFps(FpsToEntry(row.fps)), row.stored) << row.fps;
  }
  EXPECT_EQ(EntryToFps(-1), 120) << "no entry chosen";
}

// The rows fit gamma / 0.2 + 2, cut to a whole number and held within 0 to 4: 0.39 gives 3.95 and
// so 3, 4.0 gives 22 and so 4.
TEST(ControlMappings, BrightnessTable) {
  const struct {
    float gamma;
    int position;
  } kRows[] = {{0.0f, 2},  {1.0f, 4},  {0.4f, 4}, {-0.4f, 0}, {-0.3f, 0}, {0.2f, 3},
               {-0.2f, 1}, {-4.0f, 0}, {4.0f, 4}, {0.1f, 2},  {-0.1f, 1}, {0.39f, 3}};
  for (const auto& row : kRows) {
    EXPECT_EQ(GammaToPosition(row.gamma), row.position) << row.gamma;
  }
  EXPECT_FLOAT_EQ(PositionToGamma(4), 0.4f);
  EXPECT_FLOAT_EQ(PositionToGamma(0), -0.4f);
}

// Both upper bounds are positions themselves, hence <=. A mapping that cut a float just below a
// whole number would show up here as one position too low.
TEST(ControlMappings, ConfirmedPositionsShowAgain) {
  for (int position = 0; position <= kGammaPositions; ++position) {
    EXPECT_EQ(GammaToPosition(PositionToGamma(position)), position) << "brightness " << position;
  }
  for (int position = 0; position <= settings::kVolumePositions; ++position) {
    EXPECT_EQ(settings::VolumeToSliderPosition(settings::SliderPositionToVolume(position)),
              position)
        << "volume " << position;
  }
}

}  // namespace
