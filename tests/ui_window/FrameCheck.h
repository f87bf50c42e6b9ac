// Compares what the screen shows of the launcher's window with the pictures it is drawn from:
// a button's frame at its place, the skin's see-through pixels, and green fringes.
// Pure functions over pictures. Single-threaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui_window/Screenshot.h"
#include "ui/MainWindowLayout.h"

namespace ui_window_test {

struct ButtonPlace {
  const char* name;  // accessible name
  uint32_t picture;  // strip id
  int x, y;          // window position (the screen position under X11)
};

// The five buttons in the order the window stacks them (later ones drawn over earlier ones).
extern const std::vector<ButtonPlace> kButtons;

// A compositor's pointer image (weston's, the cursor theme's default size): a square of
// kPointerImageSize pixels whose hot spot lies kPointerHotSpot right of and below its corner.
inline constexpr int kPointerImageSize = 24;
inline constexpr int kPointerHotSpot = 4;

// Where the window is on the screen, and what the screen draws over it.
struct ScreenView {
  ui::layout::Place windowAt{0, 0};  // the window's top-left corner on the screen
  // The hot spot of the pointer a compositor (weston) draws into the screen over the window;
  // none under Xvfb alone, which leaves the pointer out of screenshots.
  std::optional<ui::layout::Place> pointerAt;
};

// Frame `frame` (0 normal, 1 hover, 2 pressed, 3 disabled) of `button` against `shot`, at the
// strip's opaque non-key pixels that no later button covers and that the pointer's image may
// not cover. Empty when all are equal, else the count and the first difference.
std::string FrameDifference(const Picture& shot, const ButtonPlace& button, int frame,
                            const ScreenView& view = {});

// Pixels over the window area (0,0 to width x height) that are near key green: g > 155,
// r < 100, b < 100.
std::vector<std::string> GreenFringe(const Picture& shot, int width, int height, size_t most);

// Key pixels of the skin as the window draws it (scaled to the window) whose screen pixel is not
// `rootColour`, and the number of key pixels checked.
std::vector<std::string> KeyNotSeeThrough(const Picture& shot, uint32_t rootColour, size_t* checked,
                                          size_t most);

}  // namespace ui_window_test
