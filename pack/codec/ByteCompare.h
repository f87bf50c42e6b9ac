// Unaligned loads and match-length comparison for the match finder. Callers guarantee that
// every byte read lies inside the input.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pack::codec {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Index of the first differing byte given the XOR of two 8-byte loads (nonzero).
inline uint32_t FirstDifference(uint64_t diff) {
  const int zeros =
      std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
  return static_cast<uint32_t>(zeros >> 3);
}

// Number of equal leading bytes of a and b, at most `max`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
  uint32_t len = 0;
  for (; len + 8 <= max; len += 8) {
    const uint64_t diff = Load64(a + len) ^ Load64(b + len);
    if (diff != 0) return len + FirstDifference(diff);
  }
  while (len < max && a[len] == b[len]) ++len;
  return len;
}

}  // namespace pack::codec
