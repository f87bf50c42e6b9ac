// ColourKey: turns a picture rendered with real alpha into the launcher's colour-keyed form.
//
// The window and the image buttons are see-through where a pixel is exactly RGB(0,255,0), and a
// key test is exact, so there must be no blend between art and key: a pixel with alpha below
// one half becomes the key, any other becomes opaque, its colour laid over a dark edge colour
// (never over green). Pure functions on cairo image surfaces; thread-safe for distinct surfaces.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "resources/art/tool/CairoHandles.h"

namespace art {

constexpr uint32_t kKeyRgb = 0x00FF00;
// What half-covered edge pixels are laid over: the darkest bronze of the frame.
constexpr uint32_t kEdgeRgb = 0x120F0C;

// A new RGB24 surface of the same size as the ARGB32 `rendered`; null when it cannot be made.
Surface ApplyColourKey(cairo_surface_t* rendered);

// A pixel that is not the key but could be taken for it by a careless eye or a tolerant key
// test: red and blue below 100, green above 155.
bool IsNearKey(uint32_t rgb);

struct NearKeyCount {
  long count = 0;
  int first_x = -1;
  int first_y = -1;
};

// Counts the near-key pixels of an RGB24 or ARGB32 surface (the exact key is not counted).
NearKeyCount CountNearKey(cairo_surface_t* surface);

}  // namespace art
