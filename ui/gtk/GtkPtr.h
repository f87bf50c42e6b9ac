// Owners for the GLib, GTK and cairo handles the window code holds, so every handle is released
// on every path: GObjects lose one reference, cairo surfaces and regions are destroyed.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace ui {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct CairoRegionDestroy {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDestroy>;

}  // namespace ui
