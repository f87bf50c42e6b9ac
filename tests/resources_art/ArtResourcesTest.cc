// The window art as the launcher finds it in its bundle: every picture decodes at both scales
// with its exact size, the colour key is exact (no pixel near it), the skin is see-through
// outside the frame and painted under the panel, the buttons and the bars, and each button
// strip's four frames follow the rule hover lighter, pressed darker, disabled grey.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "resources/EmbeddedResource.h"

namespace {

// The colour key as 0xRRGGBB, pure green. The top byte is left out because cairo keeps alpha or
// unused bits there, and IsKey masks them off before comparing.
constexpr uint32_t kKey = 0x00FF00;

// Lets unique_ptr release a surface through cairo instead of delete, so early returns and failed
// ASSERTs drop it as well.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// One row of the expected art. The same id is looked up at both scales, and the scale 2 picture
// must be exactly twice as wide and high: 183 is 940 by 160 as BMP and 1880 by 320 as BMP2X.
struct Picture {
  int id;
  int width;  // at scale 1; a strip's width counts its four frames
  int height;
  // True for four equally wide frames side by side, in the order normal, hover, pressed, disabled.
  // A strip 940 wide has frames of 235, so the pressed frame starts at x 470.
  bool strip;
};

constexpr Picture kPictures[] = {
    {180, 1151, 711, false}, {183, 940, 160, true}, {179, 400, 91, true},
    {181, 400, 96, true},    {182, 400, 92, true},  {146, 104, 27, true},
    {157, 513, 17, false},   {148, 513, 17, false}, {176, 513, 17, false},
};
constexpr int kBars[] = {157, 148, 176};

// The cursor cairo reads the PNG through. It borrows the bytes, so they must stay alive for the
// whole decode, and `at` never passes their end because ReadPng checks before it advances.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // Compares with what is left instead of adding to `at`, so no sum can wrap. cairo wants exactly
  // the length it asked for: with 10 bytes left, a request for 16 fails and copies nothing.
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The decoded picture, or null when it is missing or not a PNG.
Surface Decode(const char* type, int id) {
  const resources::EmbeddedResource item = resources::EmbeddedResource::Find(type, id);
  if (!item.IsPresent()) return nullptr;
  Reader reader{item.Bytes()};
  Surface s(cairo_image_surface_create_from_png_stream(ReadPng, &reader));
  // On failure cairo still returns a surface object, not null, so only the status tells whether
  // the decode worked. The error object is released by `s` like any other.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // cairo asks for a flush before the pixel memory is read directly, as Pixel does.
  cairo_surface_flush(s.get());
  return s;
}

const char* TypeFor(int scale) {
  return scale == 1 ? "BMP" : "BMP2X";
}

// Reads a pixel as one native 32-bit word, 0xAARRGGBB, so it holds only for cairo's 32-bit
// formats. The stride counts bytes and may exceed 4 * width, so the row is found before the cast.
// Nothing checks the bounds: x and y must lie inside the picture.
uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

bool IsKey(uint32_t p) {
  return (p & 0xFFFFFF) == kKey;
}

// Finds the green fringe that smoothing leaves around a key area: such a pixel misses the exact
// match and would be drawn. 0x10F010 counts, with red and blue 16 and green 240; 0x70FF70 does
// not, as its red and blue are 112.
bool IsNearKey(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return !IsKey(p) && r < 100 && b < 100 && g > 155;
}

struct FrameStats {
  double luma = 0;        // mean over the frame's non-key pixels, 0..255
  double saturation = 0;  // mean (max - min) / max, 0..1
  long painted = 0;
};

// Measures the frame that starts at column x0, over the full height. Both fields hold sums until
// the division at the end; a frame of nothing but key pixels skips it and returns zeros.
FrameStats Stats(cairo_surface_t* s, int x0, int frame_width) {
  FrameStats st;
  const int h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    for (int x = x0; x < x0 + frame_width; ++x) {
      const uint32_t p = Pixel(s, x, y);
      if (IsKey(p)) continue;
      const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // The weights add up to 1, so luma stays within 0..255; pure red gives about 76.
      st.luma += 0.299 * r + 0.587 * g + 0.114 * b;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
      // Grey has hi equal to lo and gives 0, while (200, 100, 50) gives 150 / 200 = 0.75. Black
      // would divide by zero and counts as 0.
      st.saturation += hi > 0 ? (hi - lo) / hi : 0;
      ++st.painted;
    }
  }
  if (st.painted > 0) {
    st.luma /= st.painted;
    st.saturation /= st.painted;
  }
  return st;
}

bool FramesEqual(cairo_surface_t* s, int a, int b, int frame_width) {
  const int h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < frame_width; ++x) {
      if (Pixel(s, a * frame_width + x, y) != Pixel(s, b * frame_width + x, y)) return false;
    }
  }
  return true;
}

TEST(ArtResources, EveryPictureHasItsSizeAtBothScalesAndNoPixelNearTheKey) {
  for (const Picture& pic : kPictures) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(TypeFor(scale)) + "/" + std::to_string(pic.id));
      Surface s = Decode(TypeFor(scale), pic.id);
      ASSERT_NE(s, nullptr);
      const int w = cairo_image_surface_get_width(s.get());
      const int h = cairo_image_surface_get_height(s.get());
      EXPECT_EQ(w, pic.width * scale);
      EXPECT_EQ(h, pic.height * scale);
      if (pic.strip) {
        // The frame tests split a strip at w / 4, which is exact only when the width divides by
        // four.
        EXPECT_EQ(w % 4, 0) << "frame width " << w / 4;
      }
      long near = 0;
      for (int y = 0; y < h; ++y) {
        // Each hit adds 1, and the total is judged after the loops, so a bad picture gives one
        // failure instead of one per pixel.
        for (int x = 0; x < w; ++x) near += IsNearKey(Pixel(s.get(), x, y));
      }
      EXPECT_EQ(near, 0);
    }
  }
}

TEST(ArtResources, SkinIsSeeThroughOutsideTheFrameAndPaintedWhereControlsSit) {
  struct Spot {
    const char* what;
    int x, y;
    bool key;
  };
  // Window pixels at scale 1; the centre of each control.
  static constexpr Spot kSpots[] = {
      {"top-left corner", 0, 0, true},
      {"top-right corner", 1150, 0, true},
      {"bottom-left corner", 0, 710, true},
      {"bottom-right corner", 1150, 710, true},
      {"panel centre", 530, 377, false},
      {"close button", 894, 153, false},
      {"settings button", 1006, 661, false},
      {"start button", 1005, 529, false},
      {"file check button", 1104, 635, false},
      {"community button", 907, 636, false},
      {"status line", 518, 629, false},
      {"bar 0", 518, 653, false},
      {"bar 1", 518, 678, false},
  };
  for (int scale : {1, 2}) {
    Surface skin = Decode(TypeFor(scale), 180);
    ASSERT_NE(skin, nullptr);
    for (const Spot& spot : kSpots) {
      // The corners stay at the picture's edge; other spots scale with it.
      const int x = spot.x == 1150 ? 1151 * scale - 1 : spot.x * scale;
      // Doubling 710 gives 1420, but the last row at scale 2 is 711 * 2 - 1 = 1421. The right edge
      // works the same way.
      const int y = spot.y == 710 ? 711 * scale - 1 : spot.y * scale;
      EXPECT_EQ(IsKey(Pixel(skin.get(), x, y)), spot.key) << spot.what << " at scale " << scale;
    }
  }
}

TEST(ArtResources, StatusBackdropStripIsOnePlainColour) {
  // The window copies the strip at 262,521 under the status line: it must be flat.
  for (int scale : {1, 2}) {
    Surface skin = Decode(TypeFor(scale), 180);
    ASSERT_NE(skin, nullptr);
    // One pixel serves as the reference for the whole area, which is 775 - 262 = 513 wide and 538
    // - 521 = 17 high at scale 1, the size of a bar.
    const uint32_t first = Pixel(skin.get(), 262 * scale, 521 * scale);
    long differing = 0;
    for (int y = 521 * scale; y < 538 * scale; ++y) {
      for (int x = 262 * scale; x < 775 * scale; ++x) differing += Pixel(skin.get(), x, y) != first;
    }
    EXPECT_EQ(differing, 0) << "scale " << scale;
    // An area filled with the key would also be flat, so that is ruled out separately.
    EXPECT_FALSE(IsKey(first));
  }
}

TEST(ArtResources, StripFramesAreLighterWhenHoveredDarkerWhenPressedGreyWhenDisabled) {
  for (const Picture& pic : kPictures) {
    if (!pic.strip) continue;
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(TypeFor(scale)) + "/" + std::to_string(pic.id));
      Surface s = Decode(TypeFor(scale), pic.id);
      ASSERT_NE(s, nullptr);
      const int fw = cairo_image_surface_get_width(s.get()) / 4;
      const int h = cairo_image_surface_get_height(s.get());
      for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
          EXPECT_FALSE(FramesEqual(s.get(), a, b, fw)) << a << "," << b;
      }
      const FrameStats normal = Stats(s.get(), 0, fw);
      const FrameStats hover = Stats(s.get(), fw, fw);
      const FrameStats pressed = Stats(s.get(), 2 * fw, fw);
      const FrameStats disabled = Stats(s.get(), 3 * fw, fw);
      // More than half the frame must be painted, so the means do not rest on a few pixels. A
      // frame of 26 by 27 has 702 pixels and needs more than 351.
      EXPECT_GT(normal.painted, static_cast<long>(fw) * h / 2);
      EXPECT_GT(hover.luma, normal.luma);
      EXPECT_GT(normal.luma, pressed.luma);
      EXPECT_LT(disabled.saturation, 0.1);
      EXPECT_LT(disabled.saturation, normal.saturation);
      // The skin shows through each frame's corners.
      for (int f = 0; f < 4; ++f) {
        EXPECT_TRUE(IsKey(Pixel(s.get(), f * fw, 0))) << "frame " << f;
        EXPECT_TRUE(IsKey(Pixel(s.get(), f * fw + fw - 1, h - 1))) << "frame " << f;
      }
    }
  }
}

TEST(ArtResources, BarsAreOpaqueWithoutKey) {
  // The bars are drawn without a colour key: a key pixel would show as green.
  for (int id : kBars) {
    for (int scale : {1, 2}) {
      Surface s = Decode(TypeFor(scale), id);
      ASSERT_NE(s, nullptr);
      long keyed = 0;
      for (int y = 0; y < cairo_image_surface_get_height(s.get()); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(s.get()); ++x) {
          keyed += IsKey(Pixel(s.get(), x, y));
        }
      }
      EXPECT_EQ(keyed, 0) << id << " at scale " << scale;
    }
  }
}

TEST(ArtResources, IconHasRealAlphaAndTransparentCorners) {
  Surface icon = Decode("ICON", 207);
  ASSERT_NE(icon, nullptr);
  // Only ARGB32 gives the top byte a meaning; in RGB24 it is undefined, and the alpha checks below
  // would prove nothing.
  EXPECT_EQ(cairo_image_surface_get_format(icon.get()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(icon.get()), 256);
  EXPECT_EQ(cairo_image_surface_get_height(icon.get()), 256);
  EXPECT_EQ(Pixel(icon.get(), 0, 0) >> 24, 0u);
  EXPECT_EQ(Pixel(icon.get(), 255, 255) >> 24, 0u);
  EXPECT_EQ(Pixel(icon.get(), 128, 128) >> 24, 255u);
}

TEST(ArtResources, UnknownIdsAndTypesAreAbsent) {
  EXPECT_FALSE(resources::EmbeddedResource::Find("BMP", 9999).IsPresent());
  // 207 exists as an icon and 180 as a BMP, so these two lookups show that type and id must match
  // together.
  EXPECT_FALSE(resources::EmbeddedResource::Find("BMP2X", 207).IsPresent());
  EXPECT_FALSE(resources::EmbeddedResource::Find("ICON", 180).IsPresent());
}

}  // namespace
