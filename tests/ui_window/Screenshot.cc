/*
 * Captures the root window with a shell command, loads the PNG through cairo and reads pixels
 * straight from the surface's memory; a failed step leaves an empty Picture, whose pixels all read
 * as 0.
 */
#include "tests/ui_window/Screenshot.h"

#include <cstdio>

#include "tests/ui_window/Desktop.h"
#include "ui/SkinPicture.h"

namespace ui_window_test {

using testing_support::Quote;
using testing_support::RunShellCommand;

Picture::Picture(ui::SurfacePtr surface) : surface_(std::move(surface)) {
  // Cairo reports an unreadable PNG through an error surface, not null, so the status needs its
  // own test.
  if (!surface_ || cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(surface_.get()) == CAIRO_FORMAT_INVALID) {
    surface_.reset();
    return;
  }
  // Every format the tests meet (RGB24 and ARGB32) keeps a pixel in one native 32-bit word.
  if (cairo_image_surface_get_format(surface_.get()) != CAIRO_FORMAT_RGB24 &&
      cairo_image_surface_get_format(surface_.get()) != CAIRO_FORMAT_ARGB32) {
    surface_.reset();
    return;
  }
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(surface_.get());
  width_ = cairo_image_surface_get_width(surface_.get());
  height_ = cairo_image_surface_get_height(surface_.get());
  data_ = cairo_image_surface_get_data(surface_.get());
  stride_ = cairo_image_surface_get_stride(surface_.get());
}

Picture Picture::Screenshot(const std::string& path) {
  if (RunShellCommand("import -window root " + Quote("png:" + path)).exitCode != 0) return {};
  return Picture(ui::SurfacePtr(cairo_image_surface_create_from_png(path.c_str())));
}

Picture Picture::Embedded(uint32_t id) {
  return Picture(ui::LoadSkinPicture(id, 1));
}

uint32_t Picture::Argb(int x, int y) const {
  if (data_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // The stride counts bytes, so the row offset is added before the cast to 32-bit words.
  const uint32_t pixel =
      reinterpret_cast<const uint32_t*>(data_ + static_cast<size_t>(y) * stride_)[x];
  if (cairo_image_surface_get_format(surface_.get()) == CAIRO_FORMAT_RGB24) {
    // RGB24 leaves the top byte undefined; forcing it makes Alpha() return 255.
    return 0xFF000000u | pixel;
  }
  return pixel;
}

std::string PixelText(int x, int y, uint32_t rgb) {
  char text[48];
  // Zero padding keeps six digits: 0xFF00 prints as #00FF00.
  std::snprintf(text, sizeof text, "%d,%d #%06X", x, y, rgb);
  return text;
}

}  // namespace ui_window_test
