// The launcher's pictures (skin, button strips, bars, icon) as cairo image surfaces, decoded
// from the PNGs embedded in the executable (resources/launcher.gresource.xml).
//
// Pictures come at two resolutions: "BMP/<id>" for a display scale of 1 and "BMP2X/<id>" drawn
// from the same sources at twice the size. LoadSkinPicture returns a surface whose device scale
// is the picture's resolution, so callers draw in the window's logical pixels at either scale.
// Key pixels, exactly RGB(0,255,0), mark what is see-through: KeyToTransparent turns them into
// fully transparent pixels, and KeyRegion gives the runs of non-key pixels as a region (the
// window shape). A picture that is missing or cannot be decoded gives a null surface.
//
// Pure functions over their arguments; call from the user interface thread (cairo surfaces are
// not shared between threads here).
#pragma once

#include <cstdint>

#include "ui/gtk/GtkPtr.h"

namespace ui {

inline constexpr uint32_t kKeyColour = 0x00FF00;  // RGB(0,255,0)

// The picture `id` for the display scale `scale` (2 and more take the double-size picture when
// there is one). The surface's device scale is set so that its logical size is the scale-1 size.
SurfacePtr LoadSkinPicture(uint32_t id, int scale);

// A copy of `picture` with key pixels made fully transparent (ARGB32, premultiplied).
SurfacePtr KeyToTransparent(cairo_surface_t* picture);

// A copy of `picture` scaled to `width` x `height` logical pixels by nearest neighbour, keeping
// the device scale: key pixels stay exactly key, so no fringe of blended green appears.
SurfacePtr ScaleNearest(cairo_surface_t* picture, int width, int height);

// The non-key part of `picture` in logical pixels: for each row, each run of key pixels is cut
// out of the full rectangle; a run that reaches the right edge is closed there. At a device
// scale of 2 and more a logical pixel is key when any of its device pixels is, so no key pixel
// shows along the shape's edge.
RegionPtr KeyRegion(cairo_surface_t* picture);

// The picture's size in logical pixels (0 x 0 for null).
int PictureWidth(cairo_surface_t* picture);
int PictureHeight(cairo_surface_t* picture);

}  // namespace ui
