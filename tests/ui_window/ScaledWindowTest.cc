// The window at a display scale of 2 (GDK_SCALE=2) on an X server without a compositor: the
// colour-keyed shape cuts every key pixel away, so no pixel of the key colour reaches the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/ui_window/WindowFixture.h"
#include "ui/SkinPicture.h"

namespace ui_window_test {
namespace {

using ScaledWindowTest = WindowFixture;

TEST_F(ScaledWindowTest, NoKeyColourShowsAtScaleTwo) {
  PrepareGame();
  StartLauncher({}, {"GDK_SCALE=2"});
  const AccessibleSnapshot up = WaitAccessible(WindowUp);
  ASSERT_TRUE(WindowUp(up)) << up.Describe();
  // The window is twice 1154 x 711 device pixels: the screen shows its top-left part, with the
  // shape's outer edge along the top and the left and the key areas around the crest.
  const Picture picture = Screenshot("scale-two");
  ASSERT_TRUE(picture.Ok());
  int keyPixels = 0;
  int skinPixels = 0;
  std::string first;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t rgb = picture.Rgb(x, y);
      if (rgb == ui::kKeyColour && keyPixels++ == 0) first = PixelText(x, y, rgb);
      skinPixels += rgb != kRootColour;
    }
  }
  std::printf("the window at scale 2: %s\n", KeepScreenshot("scale-two").c_str());
  EXPECT_EQ(keyPixels, 0) << "first at " << first;
  // The window is there: most of the screen shows it.
  EXPECT_GT(skinPixels, picture.Width() * picture.Height() / 2);
}

}  // namespace
}  // namespace ui_window_test
