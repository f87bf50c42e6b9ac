// Capability probes and the choice of path.
#include <iterator>

#include "core/crc32c/Crc32c.h"

namespace core::crc32c {
namespace {

bool Always() {
  return true;
}

// Choose() takes the first supported entry, so the order decides the path and a faster one belongs
// above the slower ones.
constexpr Path kPaths[] = {
    {"sse4.2", ExtendSse42, Sse42Supported},
    {"slicing-by-8", ExtendSlicing8, Always},
    {"bytewise", ExtendBytewise, Always},
};

const Path& Choose() {
  for (const Path& path : kPaths) {
    if (path.supported()) return path;
  }
  return kPaths[std::size(kPaths) - 1];
}

}  // namespace

bool Sse42Supported() {
  __builtin_cpu_init();
  // Both are needed: the path checksums with crc32 but merges its stripes with carry-less
  // multiplication.
  return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul");
}

std::span<const Path> Paths() {
  return kPaths;
}

const Path& ChosenPath() {
  // The probe runs once; later calls reuse the reference, which points into the static table.
  static const Path& chosen = Choose();
  return chosen;
}

uint32_t Extend(uint32_t crc, const uint8_t* data, size_t size) {
  return ChosenPath().extend(crc, data, size);
}

}  // namespace core::crc32c
