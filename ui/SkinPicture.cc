/*
 * Decodes the embedded PNGs into cairo image surfaces and edits or scans their pixels. Each
 * picture passes through CopyArgb before its pixels are touched, so the loops can treat a pixel as
 * one 32-bit word and the caller's surface stays unmodified. The device scale travels with each
 * copy, and the size functions divide by it to get logical pixels. Failures come back as null
 * surfaces, except in KeyRegion, which falls back to the uncut rectangle.
 */
#include "ui/SkinPicture.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "resources/EmbeddedResource.h"

namespace ui {
namespace {

// Read position over bytes it does not own. `offset` never passes the end, so the subtraction in
// ReadPng cannot wrap.
struct PngReader {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Cairo needs exactly `length` bytes per call, so a truncated picture fails here instead of
  // being read past its end.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

SurfacePtr DecodePng(std::span<const uint8_t> bytes) {
  PngReader reader{bytes};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(ReadPng, &reader));
  // Cairo reports failure through a surface in an error state, not a null pointer, so the status
  // has to be checked.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

// Only the horizontal scale is returned: the surfaces made here have the same scale on both axes.
double DeviceScale(cairo_surface_t* picture) {
  double x = 1, y = 1;
  cairo_surface_get_device_scale(picture, &x, &y);
  return x;
}

// An ARGB32 copy of `picture` at its pixel size, with the same device scale.
SurfacePtr CopyArgb(cairo_surface_t* picture) {
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Same device scale on both sides first, so the copy is pixel for pixel.
  const double scale = DeviceScale(picture);
  cairo_surface_set_device_scale(copy.get(), scale, scale);
  cairo_t* cr = cairo_create(copy.get());
  // SOURCE replaces the target pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// Compares the whole word, alpha included: half-transparent green, stored premultiplied as
// 0x80008000, is not key.
bool IsKey(uint32_t pixel) {
  return pixel == (0xFF000000u | kKeyColour);
}

}  // namespace

SurfacePtr LoadSkinPicture(uint32_t id, int scale) {
  if (scale >= 2) {
    const auto doubled = resources::EmbeddedResource::Find("BMP2X", id);
    if (doubled.IsPresent()) {
      SurfacePtr surface = DecodePng(doubled.Bytes());
      if (surface) {
        // Has to precede CopyArgb, which takes the scale over. A display scale of 3 also gets a
        // device scale of 2, that of the picture.
        cairo_surface_set_device_scale(surface.get(), 2, 2);
        return CopyArgb(surface.get());
      }
    }
  }
  // Also reached when the double-size picture is present but cannot be decoded.
  const auto plain = resources::EmbeddedResource::Find("BMP", id);
  if (!plain.IsPresent()) return nullptr;
  SurfacePtr surface = DecodePng(plain.Bytes());
  return surface ? CopyArgb(surface.get()) : nullptr;
}

SurfacePtr KeyToTransparent(cairo_surface_t* picture) {
  SurfacePtr copy = CopyArgb(picture);
  if (!copy) return nullptr;
  // Pixels may be accessed directly only after a flush, and cairo must be told of the change with
  // mark_dirty afterwards.
  cairo_surface_flush(copy.get());
  uint8_t* data = cairo_image_surface_get_data(copy.get());
  const int stride = cairo_image_surface_get_stride(copy.get());
  const int width = cairo_image_surface_get_width(copy.get());
  const int height = cairo_image_surface_get_height(copy.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // Premultiplied alpha requires the colour to be zero as well, so the whole word is cleared.
      if (IsKey(row[x])) row[x] = 0;
    }
  }
  cairo_surface_mark_dirty(copy.get());
  return copy;
}

SurfacePtr ScaleNearest(cairo_surface_t* picture, int width, int height) {
  const double scale = DeviceScale(picture);
  // Logical size to device pixels: a width of 513 at scale 2 gives 1026.
  const int targetWidth = static_cast<int>(width * scale);
  const int targetHeight = static_cast<int>(height * scale);
  SurfacePtr source = CopyArgb(picture);
  if (!source) return nullptr;
  SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, targetWidth, targetHeight));
  if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(source.get());
  const int sourceWidth = cairo_image_surface_get_width(source.get());
  const int sourceHeight = cairo_image_surface_get_height(source.get());
  const uint8_t* from = cairo_image_surface_get_data(source.get());
  const int fromStride = cairo_image_surface_get_stride(source.get());
  uint8_t* to = cairo_image_surface_get_data(target.get());
  const int toStride = cairo_image_surface_get_stride(target.get());
  for (int y = 0; y < targetHeight; ++y) {
    // Rounds down, so the index stays below sourceHeight: from 17 rows to 34, row 33 reads 33 * 17
    // / 34 = 16, the last one. The product is 64-bit so that it cannot overflow.
    const int sy = static_cast<int>(static_cast<int64_t>(y) * sourceHeight / targetHeight);
    const auto* in = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(sy) * fromStride);
    auto* out = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride);
    for (int x = 0; x < targetWidth; ++x) {
      out[x] = in[static_cast<int64_t>(x) * sourceWidth / targetWidth];
    }
  }
  cairo_surface_mark_dirty(target.get());
  cairo_surface_set_device_scale(target.get(), scale, scale);
  return target;
}

RegionPtr KeyRegion(cairo_surface_t* picture) {
  const int width = PictureWidth(picture);
  const int height = PictureHeight(picture);
  const cairo_rectangle_int_t whole{0, 0, width, height};
  SurfacePtr pixels = picture != nullptr ? CopyArgb(picture) : nullptr;
  // A null picture has size 0 x 0, so its rectangle is empty; a failed copy leaves the window
  // shape uncut.
  if (!pixels) return RegionPtr(cairo_region_create_rectangle(&whole));
  cairo_surface_flush(pixels.get());
  // The rectangle less every run of key pixels, built as the union of the runs between them
  // (one region made at once instead of thousands of subtractions). The shape is cut in logical
  // pixels: at a scale of 2 and more a logical pixel with any key device pixel is cut, since a
  // kept one would show its key pixels along the edge.
  const int scale = static_cast<int>(DeviceScale(picture));
  const uint8_t* data = cairo_image_surface_get_data(pixels.get());
  const int stride = cairo_image_surface_get_stride(pixels.get());
  // At scale 2, logical pixel (3, 5) covers device columns 6 to 7 and rows 10 to 11.
  const auto keyBlock = [&](int x, int y) {
    for (int dy = 0; dy < scale; ++dy) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          data + static_cast<size_t>(y * scale + dy) * static_cast<size_t>(stride));
      for (int dx = 0; dx < scale; ++dx) {
        if (IsKey(row[x * scale + dx])) return true;
      }
    }
    return false;
  };
  std::vector<cairo_rectangle_int_t> kept;
  for (int y = 0; y < height; ++y) {
    int runStart = -1;
    // One step past the last column closes a run that touches the right edge. With width 6 and key
    // pixels at 0 and 3, the runs start at 1 and 4, each 2 wide.
    for (int x = 0; x <= width; ++x) {
      // The width test must come first: keyBlock would read beyond the row at x == width.
      const bool key = x == width || keyBlock(x, y);
      if (!key && runStart < 0) runStart = x;
      if (key && runStart >= 0) {
        kept.push_back({runStart, y, x - runStart, 1});
        runStart = -1;
      }
    }
  }
  return RegionPtr(cairo_region_create_rectangles(kept.data(), static_cast<int>(kept.size())));
}

int PictureWidth(cairo_surface_t* picture) {
  if (picture == nullptr) return 0;
  // Rounds down, so an odd device pixel at the edge is dropped and KeyRegion's blocks stay inside
  // the picture.
  return static_cast<int>(cairo_image_surface_get_width(picture) / DeviceScale(picture));
}

int PictureHeight(cairo_surface_t* picture) {
  if (picture == nullptr) return 0;
  return static_cast<int>(cairo_image_surface_get_height(picture) / DeviceScale(picture));
}

}  // namespace ui
