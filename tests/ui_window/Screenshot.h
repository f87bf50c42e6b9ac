// A picture of the whole X screen (`import -window root`), and of the launcher's pictures as
// the window draws them, with pixel access in RGB (0xRRGGBB). A screenshot that could not be
// taken or read is empty (Ok() false). The file stays where it was written, so a failing test
// leaves it to look at. Single-threaded.
#pragma once

#include <cstdint>
#include <string>

#include "ui/gtk/GtkPtr.h"

namespace ui_window_test {

class Picture {
 public:
  Picture() = default;
  explicit Picture(ui::SurfacePtr surface);

  // `import -window root` into `path` (PNG), then read back.
  static Picture Screenshot(const std::string& path);
  // The launcher's picture `id` at scale 1, as embedded.
  static Picture Embedded(uint32_t id);

  bool Ok() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // RGB of pixel x,y; alpha in Alpha().
  uint32_t Rgb(int x, int y) const { return Argb(x, y) & 0xFFFFFF; }
  uint32_t Alpha(int x, int y) const { return Argb(x, y) >> 24; }

 private:
  uint32_t Argb(int x, int y) const;

  ui::SurfacePtr surface_;
  int width_ = 0;
  int height_ = 0;
  const uint8_t* data_ = nullptr;
  int stride_ = 0;
};

// "x,y rgb #RRGGBB" for messages.
std::string PixelText(int x, int y, uint32_t rgb);

}  // namespace ui_window_test
