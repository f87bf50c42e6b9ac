// render-art: renders one SVG source of the launcher's art to the PNG that is embedded.
//
//   render-art SOURCE.svg OUT.png WIDTH HEIGHT SCALE [--frames N] [--alpha]
//
// WIDTH x HEIGHT is the picture's size at scale 1; the PNG is SCALE times that, drawn from the
// vectors (never upscaled). With --frames 4 the source is one button frame and the PNG is a
// strip of the four states side by side (normal, hover, pressed, disabled). Without --alpha
// the result is colour-keyed (ColourKey.h) and a picture holding a near-key pixel is refused,
// so the key test in the launcher can be exact. Exit status 0 on success, 1 with a message
// on standard error otherwise.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "resources/art/tool/CairoHandles.h"
#include "resources/art/tool/ColourKey.h"
#include "resources/art/tool/FrameState.h"
#include "resources/art/tool/SvgPicture.h"

namespace {

struct Options {
  const char* source = nullptr;
  const char* out = nullptr;
  int width = 0;
  int height = 0;
  int scale = 0;
  int frames = 1;
  bool alpha = false;
};

bool ParsePositive(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0 || v > 8192) return false;
  value = static_cast<int>(v);
  return true;
}

bool Parse(int argc, char** argv, Options& o) {
  if (argc < 6) return false;
  o.source = argv[1];
  o.out = argv[2];
  if (!ParsePositive(argv[3], o.width) || !ParsePositive(argv[4], o.height) ||
      !ParsePositive(argv[5], o.scale) || o.scale > 4) {
    return false;
  }
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alpha") == 0) {
      o.alpha = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      if (!ParsePositive(argv[++i], o.frames)) return false;
    } else {
      return false;
    }
  }
  return o.width % o.frames == 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "render-art: %s\n", message.c_str());
  return 1;
}

// Renders every frame of the strip into one ARGB32 surface of the output size.
art::Surface RenderStrip(const art::SvgPicture& picture, const Options& o, std::string& error) {
  const int frame_width = o.width / o.frames * o.scale;
  const int height = o.height * o.scale;
  art::Surface strip = art::NewSurface(CAIRO_FORMAT_ARGB32, frame_width * o.frames, height);
  art::Context strip_cr(cairo_create(strip.get()));
  for (int i = 0; i < o.frames; ++i) {
    const auto state = o.frames == 4 ? static_cast<art::FrameState>(i) : art::FrameState::kNormal;
    art::Surface frame = art::NewSurface(CAIRO_FORMAT_ARGB32, frame_width, height);
    {
      art::Context cr(cairo_create(frame.get()));
      // A pressed button sinks by one pixel of the scale-1 picture.
      const double sink = state == art::FrameState::kPressed ? o.scale : 0;
      if (!picture.Render(cr.get(), 0, sink, frame_width, height, state, error)) return nullptr;
    }
    art::ApplyFrameState(frame.get(), state);
    cairo_set_source_surface(strip_cr.get(), frame.get(), i * frame_width, 0);
    cairo_paint(strip_cr.get());
  }
  if (cairo_status(strip_cr.get()) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_status(strip_cr.get()));
    return nullptr;
  }
  return strip;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    return Fail(
        "usage: render-art SOURCE.svg OUT.png WIDTH HEIGHT SCALE [--frames N] [--alpha]\n"
        "  (sizes at scale 1, WIDTH divisible by N, SCALE 1 to 4)");
  }
  std::string error;
  const art::SvgPicture picture = art::SvgPicture::Load(o.source, error);
  if (!picture.IsPresent()) return Fail(error);
  art::Surface strip = RenderStrip(picture, o, error);
  if (!strip) return Fail(std::string(o.source) + ": " + error);

  art::Surface result = std::move(strip);
  if (!o.alpha) {
    result = art::ApplyColourKey(result.get());
    if (!result) return Fail("out of memory");
    const art::NearKeyCount near = art::CountNearKey(result.get());
    if (near.count > 0) {
      return Fail(std::string(o.source) + ": " + std::to_string(near.count) +
                  " pixels close to the key green, the first at " + std::to_string(near.first_x) +
                  "," + std::to_string(near.first_y) + " (scale " + std::to_string(o.scale) +
                  "); change the colours near there");
    }
  }
  const cairo_status_t status = cairo_surface_write_to_png(result.get(), o.out);
  if (status != CAIRO_STATUS_SUCCESS) {
    return Fail(std::string(o.out) + ": " + cairo_status_to_string(status));
  }
  return 0;
}
