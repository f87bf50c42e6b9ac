// The table-driven paths: bytewise (the reference) and slicing-by-eight.
#include <bit>
#include <cstring>

#include "core/crc32c/Crc32c.h"
#include "core/crc32c/Crc32cTables.h"

namespace core::crc32c {
namespace {

// memcpy permits any alignment, and the swap gives big-endian machines the same byte order the
// tables expect.
uint32_t LoadLe32(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

}  // namespace

uint32_t ExtendBytewise(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t0 = Crc32cTables::Get().t[0];
  uint32_t state = ~crc;
  for (size_t i = 0; i < size; ++i) state = t0[(state ^ data[i]) & 0xFF] ^ (state >> 8);
  return ~state;
}

// The state is folded into the first four bytes. The first byte of a step has seven after it and
// uses t[7]; the last has none and uses t[0]. Fewer than eight remaining bytes go through the
// bytewise step.
uint32_t ExtendSlicing8(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = Crc32cTables::Get().t;
  uint32_t state = ~crc;
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  while (end - p >= 8) {
    state ^= LoadLe32(p);
    const uint32_t next = LoadLe32(p + 4);
    state = t[7][state & 0xFF] ^ t[6][(state >> 8) & 0xFF] ^ t[5][(state >> 16) & 0xFF] ^
            t[4][state >> 24] ^ t[3][next & 0xFF] ^ t[2][(next >> 8) & 0xFF] ^
            t[1][(next >> 16) & 0xFF] ^ t[0][next >> 24];
    p += 8;
  }
  while (p < end) state = t[0][(state ^ *p++) & 0xFF] ^ (state >> 8);
  return ~state;
}

}  // namespace core::crc32c
