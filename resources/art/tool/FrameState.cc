/*
 * Recolours rendered button frames in place and builds the CSS that picks which SVG elements a
 * state shows. The stylesheet acts before rendering, the pixel pass after it. The pass undoes
 * alpha premultiplication, applies the state's colour rule and premultiplies again.
 */
#include "resources/art/tool/FrameState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace art {
namespace {

constexpr FrameState kAllStates[] = {FrameState::kNormal, FrameState::kHover, FrameState::kPressed,
                                     FrameState::kDisabled};

// Adding 0.5 before the truncating cast rounds to nearest: 43.52 becomes 44.02, stored as 44.
uint8_t Clamp(double v) {
  return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// One un-premultiplied colour changed for a state.
void Transform(FrameState state, double& r, double& g, double& b) {
  switch (state) {
    case FrameState::kNormal:
      return;
    // Results may pass 255 here; ApplyFrameState caps them before premultiplying.
    case FrameState::kHover:
      // Brighter and a little towards white: reads as lit, keeps the hue.
      r = r * 1.22 + 14;
      g = g * 1.22 + 14;
      b = b * 1.22 + 14;
      return;
    case FrameState::kPressed:
      r *= 0.68;
      g *= 0.68;
      b *= 0.68;
      return;
    case FrameState::kDisabled: {
      const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
      // Grey with a hint of the slate the skin is made of, dimmed.
      r = luma * 0.72 + 6;
      g = luma * 0.72 + 7;
      b = luma * 0.72 + 10;
      return;
    }
  }
}

}  // namespace

const char* FrameStateName(FrameState state) {
  switch (state) {
    case FrameState::kNormal:
      return "normal";
    case FrameState::kHover:
      return "hover";
    case FrameState::kPressed:
      return "pressed";
    case FrameState::kDisabled:
      return "disabled";
  }
  return "normal";
}

// Both rules have equal specificity, so the later one wins: every state's class is hidden first,
// then the chosen one is shown again.
std::string FrameStateStylesheet(FrameState state) {
  std::string css;
  for (FrameState s : kAllStates) {
    if (!css.empty()) css += ",";
    css += std::string(".on-") + FrameStateName(s);
  }
  css += "{display:none}";
  css += std::string(".on-") + FrameStateName(state) + "{display:inline}";
  return css;
}

void ApplyFrameState(cairo_surface_t* frame, FrameState state) {
  if (state == FrameState::kNormal) return;
  if (cairo_image_surface_get_format(frame) != CAIRO_FORMAT_ARGB32) return;
  // Pending drawing must reach the pixel memory before it is read directly; the matching
  // mark_dirty call tells cairo about the edits.
  cairo_surface_flush(frame);
  unsigned char* data = cairo_image_surface_get_data(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  for (int y = 0; y < height; ++y) {
    // Stride counts bytes, so the row offset is added before the cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Fully transparent pixels have no colour to recover, and dividing by their alpha would
      // fail.
      if (a == 0) continue;
      // Cairo stores premultiplied colour; work on the plain colour, then premultiply again.
      double r = ((p >> 16) & 0xFF) * 255.0 / a;
      double g = ((p >> 8) & 0xFF) * 255.0 / a;
      double b = (p & 0xFF) * 255.0 / a;
      Transform(state, r, g, b);
      const double k = a / 255.0;
      // Capping at 255 before scaling keeps each channel at or below alpha, as premultiplied
      // pixels require. Pressed, alpha 128, stored red 64: 127.5 plain, 86.7 darkened, 44 stored.
      row[x] = (a << 24) | (uint32_t{Clamp(std::min(r, 255.0) * k)} << 16) |
               (uint32_t{Clamp(std::min(g, 255.0) * k)} << 8) | Clamp(std::min(b, 255.0) * k);
    }
  }
  cairo_surface_mark_dirty(frame);
}

}  // namespace art
