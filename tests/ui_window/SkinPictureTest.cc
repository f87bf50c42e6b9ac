// The skin's key region and nearest scaling, on small hand-made pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/SkinPicture.h"

namespace ui {
namespace {

constexpr uint32_t kKey = 0xFF00FF00;
constexpr uint32_t kInk = 0xFF203040;

// A picture from rows of 'K' (key) and 'N' (not key) at device scale `scale` (each letter a
// `scale` x `scale` block).
SurfacePtr Picture(const std::vector<std::string>& rows, int scale = 1) {
  const int width = static_cast<int>(rows[0].size()) * scale;
  const int height = static_cast<int>(rows.size()) * scale;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    // Integer division spreads each letter over its block: at scale 2, pixels 2 and 3 both read
    // letter 1.
    for (int x = 0; x < width; ++x) row[x] = rows[y / scale][x / scale] == 'K' ? kKey : kInk;
  }
  cairo_surface_mark_dirty(surface.get());
  // The device scale keeps the logical size at one unit per letter: 10 x 8 pixels at scale 2 still
  // measure 5 x 4.
  cairo_surface_set_device_scale(surface.get(), scale, scale);
  return surface;
}

// At scale 2 a logical pixel with any key device pixel is cut: kept, it would show its key
// pixels along the shape's edge (a line of pure green around the window).
TEST(SkinPictureTest, KeyRegionAtScaleTwoCutsBlocksWithAnyKeyPixel) {
  // Device rows, two logical pixels wide and one high; each case puts the key into one corner
  // of the first block (or none).
  const struct {
    const char* what;
    std::vector<std::string> deviceRows;
    bool firstKept;
  } cases[] = {
      {"no key", {"NNNN", "NNNN"}, true},
      {"key top-left", {"KNNN", "NNNN"}, false},
      {"key top-right", {"NKNN", "NNNN"}, false},
      {"key bottom-left", {"NNNN", "KNNN"}, false},
      {"key bottom-right", {"NNNN", "NKNN"}, false},
      {"all key", {"KKNN", "KKNN"}, false},
  };
  for (const auto& c : cases) {
    SurfacePtr picture = Picture(c.deviceRows, 1);
    cairo_surface_set_device_scale(picture.get(), 2, 2);
    RegionPtr region = KeyRegion(picture.get());
    ASSERT_TRUE(region);
    EXPECT_EQ(cairo_region_contains_point(region.get(), 0, 0) == TRUE, c.firstKept) << c.what;
    EXPECT_TRUE(cairo_region_contains_point(region.get(), 1, 0)) << c.what;
  }
}

uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

TEST(SkinPictureTest, KeyRegionCutsKeyRunsAndClosesRunsAtTheRightEdge) {
  // Row 0 has ink between keys, row 1 starts with ink, row 2 has none, and row 3 ends in ink that
  // no following key pixel closes.
  const std::vector<std::string> rows = {"KKNNK", "NNNKK", "KKKKK", "NKNKN"};
  for (const int scale : {1, 2}) {
    SurfacePtr picture = Picture(rows, scale);
    RegionPtr region = KeyRegion(picture.get());
    ASSERT_TRUE(region);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(cairo_region_contains_point(region.get(), x, y) == TRUE, rows[y][x] == 'N')
            << "scale " << scale << " at " << x << "," << y;
      }
    }
    // The loop probes no point outside 5 x 4, so the extents catch a region left in device pixels,
    // which at scale 2 would reach 10 x 8.
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(region.get(), &extents);
    EXPECT_LE(extents.x + extents.width, 5) << "scale " << scale;
    EXPECT_LE(extents.y + extents.height, 4) << "scale " << scale;
  }
}

TEST(SkinPictureTest, NearestScalingKeepsTheExactKey) {
  SurfacePtr picture = Picture({"KN", "NK", "KK"});
  struct Size {
    int width, height;
  };
  // Exact doubling, uneven enlargement, and a wider picture with fewer rows: at height 2, y = 1
  // reads source row 1 * 3 / 2 = 1 and row 2 is not sampled.
  for (const Size size : {Size{4, 6}, Size{5, 7}, Size{3, 2}}) {
    SurfacePtr scaled = ScaleNearest(picture.get(), size.width, size.height);
    ASSERT_TRUE(scaled);
    ASSERT_EQ(PictureWidth(scaled.get()), size.width);
    ASSERT_EQ(PictureHeight(scaled.get()), size.height);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // The mapping rounds down: at width 5, columns 0 to 2 read source column 0, and 3 and 4
        // read column 1. A blended colour would equal neither kKey nor kInk, so smoothing fails
        // here.
        const uint32_t want = Pixel(picture.get(), x * 2 / size.width, y * 3 / size.height);
        EXPECT_EQ(Pixel(scaled.get(), x, y), want)
            << size.width << "x" << size.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(SkinPictureTest, KeyToTransparentClearsOnlyKeyPixels) {
  SurfacePtr picture = Picture({"KN"});
  SurfacePtr clear = KeyToTransparent(picture.get());
  ASSERT_TRUE(clear);
  // ARGB32 is premultiplied, so a fully transparent pixel must lose its green as well as its
  // alpha.
  EXPECT_EQ(Pixel(clear.get(), 0, 0), 0u);
  EXPECT_EQ(Pixel(clear.get(), 1, 0), kInk);
}

}  // namespace
}  // namespace ui
