// The screen's display modes, for the graphics dialog's resolution list.
//
// ReadDisplayModes() asks the X server (the display named by $DISPLAY) through the RandR
// extension: the primary output, or the first connected output when none is primary; its modes
// in the order the server lists them; and the mode its CRTC shows now. Every mode gets the
// screen's bits per pixel (RandR modes have no depth of their own) and its refresh rate in whole
// hertz, rounded (0 when the server gives no timings, as Xvfb does). Without a display, without
// RandR, or without a connected output it returns nothing, and the caller shows its fallback.
//
// FilterDisplayModes() is the choice the dialog offers: modes with the current mode's bits per
// pixel and refresh, at least 800 x 600, each differing from the one kept before it. Pure.
//
// Thread-safety: ReadDisplayModes opens and closes its own display connection; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct DisplayMode {
  uint32_t width = 0;         // pixels
  uint32_t height = 0;        // pixels
  uint32_t bitsPerPixel = 0;  // of the screen's pixel format
  uint32_t frequency = 0;     // refresh in hertz, 0 when unknown

  bool operator==(const DisplayMode&) const = default;
};

// What the server reports: the output's modes in its order, and the mode shown now.
struct DisplayModeReport {
  std::vector<DisplayMode> modes;
  DisplayMode current;
};

inline constexpr uint32_t kMinModeWidth = 800;
inline constexpr uint32_t kMinModeHeight = 600;

std::optional<DisplayModeReport> ReadDisplayModes();

std::vector<DisplayMode> FilterDisplayModes(const std::vector<DisplayMode>& modes,
                                            const DisplayMode& current);

}  // namespace platform
