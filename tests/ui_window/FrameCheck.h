// Compares what the screen shows of the launcher's window with the pictures it is drawn from:
// a button's frame at its place, the skin's see-through pixels, and green fringes.
// Pure functions over pictures. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui_window/Screenshot.h"

namespace ui_window_test {

struct ButtonPlace {
  const char* name;  // accessible name
  uint32_t picture;  // strip id
  int x, y;          // window (= screen) position
};

// The five buttons in the order the window stacks them (later ones drawn over earlier ones).
extern const std::vector<ButtonPlace> kButtons;

// Frame `frame` (0 normal, 1 hover, 2 pressed, 3 disabled) of `button` against `shot`, at the
// strip's opaque non-key pixels that no later button covers. Empty when all are equal, else
// the count and the first difference.
std::string FrameDifference(const Picture& shot, const ButtonPlace& button, int frame);

// Pixels over the window area (0,0 to width x height) that are near key green: g > 155,
// r < 100, b < 100.
std::vector<std::string> GreenFringe(const Picture& shot, int width, int height, size_t most);

// Key pixels of the skin as the window draws it (scaled to the window) whose screen pixel is not
// `rootColour`, and the number of key pixels checked.
std::vector<std::string> KeyNotSeeThrough(const Picture& shot, uint32_t rootColour, size_t* checked,
                                          size_t most);

}  // namespace ui_window_test
