// art-preview: lays the rendered art out as the main window shows it, for looking at it.
//
//   art-preview PNG_DIR SCALE OUT_DIR
//
// Reads the PNGs render-art wrote into PNG_DIR (180.png, 180@2x.png, ...) and writes
// OUT_DIR/window@SCALEx.png (skin stretched to the 1154 x 711 window, the buttons' normal
// frames, both bars 60% full, the status backdrop and a sample status line; key pixels shown as
// a checkerboard) and OUT_DIR/strips@SCALEx.png (every strip's four frames over the checkerboard).
// Exit status 0 on success, 1 with a message otherwise.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "resources/art/tool/CairoHandles.h"
#include "resources/art/tool/ColourKey.h"

namespace {

struct Placed {
  int id;
  int x;
  int y;
};

// Where the main window puts its buttons (window pixels at scale 1).
constexpr Placed kButtons[] = {
    {146, 881, 140}, {181, 956, 613}, {183, 888, 449}, {179, 1054, 590}, {182, 857, 590}};
constexpr int kStrips[] = {183, 179, 181, 182, 146, 157, 148, 176};
constexpr int kWindowWidth = 1154;
constexpr int kWindowHeight = 711;

art::Surface Load(const std::string& dir, int id, int scale) {
  const std::string path = dir + "/" + std::to_string(id) +
                           (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
  art::Surface s(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "art-preview: cannot read %s\n", path.c_str());
    return nullptr;
  }
  return s;
}

// A copy in which the key colour is fully transparent, as the window shape and the buttons'
// masks treat it.
art::Surface KeyToAlpha(cairo_surface_t* keyed) {
  const int w = cairo_image_surface_get_width(keyed);
  const int h = cairo_image_surface_get_height(keyed);
  art::Surface out = art::NewSurface(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(keyed);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(keyed) +
                                                       y * cairo_image_surface_get_stride(keyed));
    auto* o = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out.get()) +
                                          y * cairo_image_surface_get_stride(out.get()));
    for (int x = 0; x < w; ++x) {
      o[x] = (in[x] & 0xFFFFFF) == art::kKeyRgb ? 0 : (in[x] | 0xFF000000u);
    }
  }
  cairo_surface_mark_dirty(out.get());
  return out;
}

void Checkerboard(cairo_t* cr, int w, int h, int cell) {
  for (int y = 0; y < h; y += cell) {
    for (int x = 0; x < w; x += cell) {
      const double v = ((x / cell + y / cell) % 2) ? 0.80 : 0.62;
      cairo_set_source_rgb(cr, v, v, v);
      cairo_rectangle(cr, x, y, cell, cell);
      cairo_fill(cr);
    }
  }
}

bool Write(cairo_surface_t* s, const std::string& path) {
  if (cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
  std::fprintf(stderr, "art-preview: cannot write %s\n", path.c_str());
  return false;
}

bool Window(const std::string& dir, int scale, const std::string& out) {
  art::Surface skin = Load(dir, 180, scale);
  art::Surface track = Load(dir, 157, scale);
  art::Surface fill0 = Load(dir, 148, scale);
  art::Surface fill1 = Load(dir, 176, scale);
  if (!skin || !track || !fill0 || !fill1) return false;
  art::Surface canvas =
      art::NewSurface(CAIRO_FORMAT_ARGB32, kWindowWidth * scale, kWindowHeight * scale);
  art::Context cr(cairo_create(canvas.get()));
  Checkerboard(cr.get(), kWindowWidth * scale, kWindowHeight * scale, 12 * scale);
  // The window stretches the 1151-wide skin to 1154 with nearest-neighbour sampling.
  art::Surface skin_alpha = KeyToAlpha(skin.get());
  cairo_save(cr.get());
  cairo_scale(cr.get(), kWindowWidth / 1151.0, 1);
  cairo_set_source_surface(cr.get(), skin_alpha.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
  cairo_paint(cr.get());
  cairo_restore(cr.get());
  // Status backdrop: the plain strip inside the panel copied under the status line.
  cairo_save(cr.get());
  cairo_rectangle(cr.get(), 262 * scale, 621 * scale, 513 * scale, 17 * scale);
  cairo_clip(cr.get());
  cairo_set_source_surface(cr.get(), skin.get(), 0, 100 * scale);
  cairo_paint(cr.get());
  cairo_restore(cr.get());
  cairo_select_font_face(cr.get(), "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr.get(), 12 * scale);
  cairo_set_source_rgb(cr.get(), 0.85, 0.85, 0.85);
  cairo_move_to(cr.get(), 290 * scale, 633 * scale);
  cairo_show_text(cr.get(), "Checking for updates... data\\ui\\login.xml");
  // Bars at 60%.
  const int bar_y[] = {645, 670};
  cairo_surface_t* fills[] = {fill0.get(), fill1.get()};
  for (int i = 0; i < 2; ++i) {
    cairo_set_source_surface(cr.get(), track.get(), 262 * scale, bar_y[i] * scale);
    cairo_paint(cr.get());
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), 262 * scale, bar_y[i] * scale, 513 * 60 / 100 * scale, 17 * scale);
    cairo_clip(cr.get());
    cairo_set_source_surface(cr.get(), fills[i], 262 * scale, bar_y[i] * scale);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
  }
  for (const Placed& b : kButtons) {
    art::Surface strip = Load(dir, b.id, scale);
    if (!strip) return false;
    art::Surface button = KeyToAlpha(strip.get());
    const int frame_width = cairo_image_surface_get_width(button.get()) / 4;
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), b.x * scale, b.y * scale, frame_width,
                    cairo_image_surface_get_height(button.get()));
    cairo_clip(cr.get());
    cairo_set_source_surface(cr.get(), button.get(), b.x * scale, b.y * scale);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
  }
  return Write(canvas.get(), out);
}

bool Strips(const std::string& dir, int scale, const std::string& out) {
  const int gap = 10 * scale;
  int width = 0;
  int height = gap;
  art::Surface strips[std::size(kStrips)];
  for (size_t i = 0; i < std::size(kStrips); ++i) {
    art::Surface s = Load(dir, kStrips[i], scale);
    if (!s) return false;
    strips[i] = KeyToAlpha(s.get());
    width = std::max(width, cairo_image_surface_get_width(strips[i].get()) + 2 * gap);
    height += cairo_image_surface_get_height(strips[i].get()) + gap;
  }
  art::Surface canvas = art::NewSurface(CAIRO_FORMAT_ARGB32, width, height);
  art::Context cr(cairo_create(canvas.get()));
  Checkerboard(cr.get(), width, height, 12 * scale);
  int y = gap;
  for (auto& s : strips) {
    cairo_set_source_surface(cr.get(), s.get(), gap, y);
    cairo_paint(cr.get());
    y += cairo_image_surface_get_height(s.get()) + gap;
  }
  return Write(canvas.get(), out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "1") != 0 && std::strcmp(argv[2], "2") != 0)) {
    std::fprintf(stderr, "usage: art-preview PNG_DIR 1|2 OUT_DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int scale = argv[2][0] - '0';
  const std::string suffix = "@" + std::string(argv[2]) + "x.png";
  const bool ok = Window(dir, scale, std::string(argv[3]) + "/window" + suffix) &&
                  Strips(dir, scale, std::string(argv[3]) + "/strips" + suffix);
  return ok ? 0 : 1;
}
