/*
 * Compares screenshots of the main window, pixel by pixel, with the pictures it is drawn from.
 * FrameDifference checks one button against one frame of its strip, finding the button through the
 * window's place on the screen and leaving out pixels that something else may cover. GreenFringe
 * and KeyNotSeeThrough look at the key colour instead and read the shot from 0,0, so their shot
 * must start at the window's top-left corner. An empty result means that no difference was found.
 */
#include "tests/ui_window/FrameCheck.h"

#include "ui/MainWindowLayout.h"
#include "ui/SkinPicture.h"

namespace ui_window_test {

namespace layout = ui::layout;

// The order is the stacking order: CoveredAbove takes each later entry to lie above the earlier
// ones.
const std::vector<ButtonPlace> kButtons = {
    {"Close", layout::kClosePicture, layout::kClose.x, layout::kClose.y},
    {"Settings", layout::kOptionPicture, layout::kOption.x, layout::kOption.y},
    {"Play", layout::kStartPicture, layout::kStart.x, layout::kStart.y},
    {"File check", layout::kCheckPicture, layout::kCheck.x, layout::kCheck.y},
    {"Community", layout::kSocialPicture, layout::kSocial.x, layout::kSocial.y},
};

namespace {

// Picture pixels of exactly this colour mark see-through places.
constexpr uint32_t kKeyRgb = 0x00FF00;

// True when a button stacked above `index`, or the news page, draws a non-key pixel at window
// x,y. The page is stacked above every button and its area reaches into the close button's
// lower-left corner (7 x 7 pixels).
bool CoveredAbove(size_t index, int x, int y) {
  if (x >= layout::kPageLeft && x < layout::kPageRight && y >= layout::kPageTop &&
      y < layout::kPageBottom) {
    return true;
  }
  // Loaded once, on the first call, and indexed like kButtons.
  static const std::vector<Picture> strips = [] {
    std::vector<Picture> loaded;
    for (const ButtonPlace& button : kButtons) loaded.push_back(Picture::Embedded(button.picture));
    return loaded;
  }();
  for (size_t above = index + 1; above < kButtons.size(); ++above) {
    const ButtonPlace& other = kButtons[above];
    const Picture& strip = strips[above];
    // A strip holds four frames side by side: one 200 pixels wide has frames of 50, and frame 2
    // starts at x 100.
    const int frameWidth = strip.Width() / 4;
    const int fx = x - other.x, fy = y - other.y;
    if (fx < 0 || fy < 0 || fx >= frameWidth || fy >= strip.Height()) continue;
    // Whatever frame it shows: covered unless key in every frame.
    for (int frame = 0; frame < 4; ++frame) {
      if (strip.Rgb(frame * frameWidth + fx, fy) != kKeyRgb) return true;
    }
  }
  return false;
}

// True when the compositor's pointer image may cover screen pixel x,y.
bool UnderPointer(const ScreenView& view, int x, int y) {
  if (!view.pointerAt) return false;
  // The pointer's position is that of its hot spot, so the image starts that far up and to the
  // left.
  const int left = view.pointerAt->x - kPointerHotSpot;
  const int top = view.pointerAt->y - kPointerHotSpot;
  return x >= left && x < left + kPointerImageSize && y >= top && y < top + kPointerImageSize;
}

}  // namespace

std::string FrameDifference(const Picture& shot, const ButtonPlace& button, int frame,
                            const ScreenView& view) {
  const Picture strip = Picture::Embedded(button.picture);
  if (!strip.Ok() || !shot.Ok()) return "picture missing";
  // The button's name must be one in kButtons, as nothing else stops this search.
  size_t index = 0;
  while (std::string(kButtons[index].name) != button.name) ++index;
  const int frameWidth = strip.Width() / 4;
  size_t differences = 0, compared = 0;
  std::string first;
  for (int y = 0; y < strip.Height(); ++y) {
    for (int x = 0; x < frameWidth; ++x) {
      const int sx = frame * frameWidth + x;
      const uint32_t want = strip.Rgb(sx, y);
      // Only fully opaque pixels have a colour that does not depend on what lies behind them.
      if (strip.Alpha(sx, y) != 0xFF || want == kKeyRgb) continue;
      if (CoveredAbove(index, button.x + x, button.y + y)) continue;
      const int px = view.windowAt.x + button.x + x, py = view.windowAt.y + button.y + y;
      if (UnderPointer(view, px, py)) continue;
      ++compared;
      const uint32_t got = shot.Rgb(px, py);
      if (got == want) continue;
      if (differences++ == 0) {
        first = "at " + PixelText(px, py, got) + ", frame has " + PixelText(x, y, want);
      }
    }
  }
  // Without this, a button that is covered everywhere would pass as equal.
  if (compared == 0) return "no pixel compared";
  if (differences == 0) return "";
  return std::to_string(differences) + " of " + std::to_string(compared) +
         " pixels differ, first " + first;
}

std::vector<std::string> GreenFringe(const Picture& shot, int width, int height, size_t most) {
  std::vector<std::string> found;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = shot.Rgb(x, y);
      const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      // Catches near-key shades too: 0x10C020 (red 16, green 192, blue 32) is listed, 0x80FF80 is
      // not, as its red is 128.
      if (g > 155 && r < 100 && b < 100 && found.size() < most) {
        found.push_back(PixelText(x, y, rgb));
      }
    }
  }
  return found;
}

std::vector<std::string> KeyNotSeeThrough(const Picture& shot, uint32_t rootColour, size_t* checked,
                                          size_t most) {
  std::vector<std::string> wrong;
  *checked = 0;
  ui::SurfacePtr loaded = ui::LoadSkinPicture(layout::kSkinPicture, 1);
  if (!loaded) return {"skin missing"};
  // Nearest scaling copies pixels without blending, so key pixels keep their exact colour for the
  // test below.
  const Picture skin(ui::ScaleNearest(loaded.get(), layout::kWindowWidth, layout::kWindowHeight));
  for (int y = 0; y < skin.Height(); ++y) {
    for (int x = 0; x < skin.Width(); ++x) {
      if (skin.Rgb(x, y) != kKeyRgb) continue;
      // Counts every key pixel, even once the list is full, so a caller can tell a good result
      // from a skin without key pixels.
      ++*checked;
      const uint32_t got = shot.Rgb(x, y);
      if (got != rootColour && wrong.size() < most) wrong.push_back(PixelText(x, y, got));
    }
  }
  return wrong;
}

}  // namespace ui_window_test
