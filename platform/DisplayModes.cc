/*
 * Turns RandR's output, CRTC and mode tables into plain mode records and narrows them to a list.
 * Outputs and CRTCs name their modes only by id, so each id is looked up in the one screen
 * resources table, and the list and the current mode are converted alike. Owning pointers release
 * the X replies on every return path; the display is declared first and so closed last. The filter
 * works on the records alone.
 */
#include "platform/DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace platform {
namespace {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFree {
  void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct CrtcInfoFree {
  void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, OutputInfoFree>;

// Whole hertz from the mode's timings; interlaced modes show two fields per frame and
// double-scanned ones draw every line twice.
uint32_t RefreshHertz(const XRRModeInfo& mode) {
  // A 148500000 Hz clock with totals of 2200 by 1125 gives 60. Interlaced, 74250000 Hz over 2200
  // by 562.5 gives 60 as well.
  double lines = mode.vTotal;
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  if (mode.hTotal == 0 || lines <= 0) return 0;
  return static_cast<uint32_t>(std::lround(mode.dotClock / (mode.hTotal * lines)));
}

const XRRModeInfo* FindMode(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i) {
    if (resources.modes[i].id == id) return &resources.modes[i];
  }
  return nullptr;
}

// The screen's bits per pixel: the pixmap format of the root window's depth.
uint32_t ScreenBitsPerPixel(Display* display, int screen) {
  const int depth = DefaultDepth(display, screen);
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  // Depth counts the bits in use, not those stored: depth 24 commonly takes 32 bits per pixel. The
  // depth itself stands in when no format matches.
  uint32_t bits = static_cast<uint32_t>(depth);
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
  }
  if (formats != nullptr) XFree(formats);
  return bits;
}

// The primary output, else the first connected one with a CRTC.
OutputInfoPtr ChooseOutput(Display* display, Window root, XRRScreenResources* resources) {
  const RROutput primary = XRRGetOutputPrimary(display, root);
  // A connected primary output is taken even without a CRTC; the report then lists its modes while
  // `current` stays all zeros.
  if (primary != None) {
    OutputInfoPtr info(XRRGetOutputInfo(display, resources, primary));
    if (info && info->connection == RR_Connected) return info;
  }
  for (int i = 0; i < resources->noutput; ++i) {
    OutputInfoPtr info(XRRGetOutputInfo(display, resources, resources->outputs[i]));
    if (info && info->connection == RR_Connected && info->crtc != None) return info;
  }
  return nullptr;
}

}  // namespace

std::optional<DisplayModeReport> ReadDisplayModes() {
  std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // XRRGetOutputPrimary() and XRRGetScreenResourcesCurrent() need RandR 1.3. The latter returns
  // what the server already knows, without probing the monitors again.
  if (!XRRQueryExtension(display.get(), &eventBase, &errorBase) ||
      !XRRQueryVersion(display.get(), &major, &minor) || (major == 1 && minor < 3)) {
    return std::nullopt;
  }
  const int screen = DefaultScreen(display.get());
  const Window root = RootWindow(display.get(), screen);
  std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
      XRRGetScreenResourcesCurrent(display.get(), root));
  if (!resources) return std::nullopt;
  OutputInfoPtr output = ChooseOutput(display.get(), root, resources.get());
  if (!output) return std::nullopt;

  const uint32_t bits = ScreenBitsPerPixel(display.get(), screen);
  DisplayModeReport report;
  for (int i = 0; i < output->nmode; ++i) {
    const XRRModeInfo* mode = FindMode(*resources, output->modes[i]);
    if (mode == nullptr) continue;
    report.modes.push_back({mode->width, mode->height, bits, RefreshHertz(*mode)});
  }
  if (output->crtc != None) {
    std::unique_ptr<XRRCrtcInfo, CrtcInfoFree> crtc(
        XRRGetCrtcInfo(display.get(), resources.get(), output->crtc));
    const XRRModeInfo* mode = crtc ? FindMode(*resources, crtc->mode) : nullptr;
    if (mode != nullptr) report.current = {mode->width, mode->height, bits, RefreshHertz(*mode)};
  }
  return report;
}

std::vector<DisplayMode> FilterDisplayModes(const std::vector<DisplayMode>& modes,
                                            const DisplayMode& current) {
  std::vector<DisplayMode> kept;
  for (const DisplayMode& mode : modes) {
    // The rates were rounded before, so a 59.94 Hz mode passes as 60.
    if (mode.bitsPerPixel != current.bitsPerPixel || mode.frequency != current.frequency) continue;
    if (mode.width < kMinModeWidth || mode.height < kMinModeHeight) continue;
    // Compares with the last mode kept, not the last seen: 1920x1080 at 60, 50 and 60 Hz with a
    // current rate of 60 leaves one entry, as the 50 was skipped. The same size after a different
    // kept one stays.
    if (!kept.empty() && kept.back() == mode) continue;
    kept.push_back(mode);
  }
  return kept;
}

}  // namespace platform
