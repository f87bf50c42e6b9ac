// SvgPicture: one committed SVG source of the launcher's art, rendered with librsvg.
//
// Load reads and parses the file; a file that cannot be read or parsed gives an absent picture
// and an error text. Render draws the whole document scaled into a pixel rectangle of an ARGB32
// surface with the stylesheet of one frame state (see FrameState.h) and reports failure as
// false. Text in the sources is laid out with the fonts installed on the build machine
// (scripts/install-deps.sh). Owns its librsvg handle; one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "resources/art/tool/CairoHandles.h"
#include "resources/art/tool/FrameState.h"

struct _RsvgHandle;

namespace art {

class SvgPicture {
 public:
  static SvgPicture Load(const std::string& path, std::string& error);

  bool IsPresent() const { return m_handle != nullptr; }
  // Renders into x, y, width, height of `target`, clipped to that rectangle.
  bool Render(cairo_t* target, double x, double y, double width, double height, FrameState state,
              std::string& error) const;

 private:
  std::unique_ptr<_RsvgHandle, ObjectUnref> m_handle;
};

}  // namespace art
