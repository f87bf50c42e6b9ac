// CairoHandles: owning pointers for the cairo and librsvg objects the art tools create, so every
// surface, context and SVG handle is released on every path. Not thread-safe; one owner each.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace art {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ObjectUnref {
  void operator()(void* o) const { g_object_unref(o); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// A new image surface; check cairo_surface_status for allocation failures.
inline Surface NewSurface(cairo_format_t format, int width, int height) {
  return Surface(cairo_image_surface_create(format, width, height));
}

}  // namespace art
