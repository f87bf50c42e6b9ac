// FrameState: the four looks of a button strip (normal, hover, pressed, disabled) and how a
// rendered frame is changed for each, so every strip follows the same rule: hover lighter,
// pressed darker, disabled grey. Pure functions on cairo ARGB32 image surfaces; a surface
// that is not ARGB32 is left as it is. Thread-safe for distinct surfaces.
#pragma once

#include <cairo.h>

#include <string>

namespace art {

enum class FrameState { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// "normal", "hover", "pressed" or "disabled": the class suffix the SVG sources use for
// elements shown in one state only (class="on-hover").
const char* FrameStateName(FrameState state);

// The stylesheet that shows the elements of one state and hides those of the others.
std::string FrameStateStylesheet(FrameState state);

// Changes the colours of a rendered frame in place, keeping its alpha.
void ApplyFrameState(cairo_surface_t* frame, FrameState state);

}  // namespace art
