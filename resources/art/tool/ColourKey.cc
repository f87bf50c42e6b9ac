/*
 * Converts rendered ARGB32 pictures to opaque colour-keyed ones and counts pixels that come close
 * to the key without equalling it. ApplyColourKey decides pixel by pixel between the key and a
 * composite over the edge colour; CountNearKey applies IsNearKey to a finished surface.
 */
#include "resources/art/tool/ColourKey.h"

#include <cstddef>

namespace art {

Surface ApplyColourKey(cairo_surface_t* rendered) {
  const int width = cairo_image_surface_get_width(rendered);
  const int height = cairo_image_surface_get_height(rendered);
  Surface keyed = NewSurface(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(keyed.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Pending drawing must reach memory before the pixels are accessed directly.
  cairo_surface_flush(rendered);
  cairo_surface_flush(keyed.get());
  const unsigned char* src = cairo_image_surface_get_data(rendered);
  unsigned char* dst = cairo_image_surface_get_data(keyed.get());
  const int src_stride = cairo_image_surface_get_stride(rendered);
  const int dst_stride = cairo_image_surface_get_stride(keyed.get());
  const uint32_t edge[3] = {(kEdgeRgb >> 16) & 0xFF, (kEdgeRgb >> 8) & 0xFF, kEdgeRgb & 0xFF};
  for (int y = 0; y < height; ++y) {
    const auto* in =
        reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * src_stride);
    auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dst_stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = in[x];
      const uint32_t a = p >> 24;
      // Alpha 127 becomes the key, 128 is kept.
      if (a < 128) {
        out[x] = 0xFF000000u | kKeyRgb;
        continue;
      }
      // Premultiplied colour plus the edge colour for the uncovered part: "over" compositing.
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t pm = (p >> (16 - 8 * c)) & 0xFF;
        // Adding 127 rounds the division to nearest. For alpha 128 and premultiplied red 64, the
        // edge red 18 adds (18 * 127 + 127) / 255 = 9, giving 73.
        const uint32_t v = pm + (edge[c] * (255 - a) + 127) / 255;
        rgb |= (v > 255 ? 255 : v) << (16 - 8 * c);
      }
      out[x] = 0xFF000000u | rgb;
    }
  }
  // Tells cairo that the pixels changed behind its back, so it drops anything it cached.
  cairo_surface_mark_dirty(keyed.get());
  return keyed;
}

bool IsNearKey(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF;
  const uint32_t g = (rgb >> 8) & 0xFF;
  const uint32_t b = rgb & 0xFF;
  // The top byte is masked off because it holds alpha, or is unused in RGB24.
  return (rgb & 0xFFFFFF) != kKeyRgb && r < 100 && b < 100 && g > 155;
}

NearKeyCount CountNearKey(cairo_surface_t* surface) {
  NearKeyCount result;
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      if (!IsNearKey(row[x])) continue;
      // Rows are scanned from the top, so the stored position is the topmost hit, leftmost in its
      // row; it stays -1, -1 without one.
      if (result.count++ == 0) {
        result.first_x = x;
        result.first_y = y;
      }
    }
  }
  return result;
}

}  // namespace art
