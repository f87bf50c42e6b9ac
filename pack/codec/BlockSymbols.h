// The literals and matches of one block as the parser produced them, with the frequencies of
// the literal/length and distance symbols they will be coded with.
//
// An item below 256 is a literal byte; any other is (distance << 8) | (length - 3). The caller
// provides the item array (`capacity` entries) and keeps it alive; one parser fills one
// BlockSymbols at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pack/codec/StreamFormat.h"

namespace pack::codec {

// Index 0-28 of the length symbol (257 + index) for length - 3.
inline constexpr auto kLengthSymbolIndex = [] {
  std::array<uint8_t, kMaxMatch - kMinMatch + 1> t{};
  for (unsigned i = 0; i < kNumLengthSymbols; ++i) {
    const unsigned last = i + 1 < kNumLengthSymbols ? kLengthBase[i + 1] : kMaxMatch + 1;
    for (unsigned len = kLengthBase[i]; len < last; ++len)
      t[len - kMinMatch] = static_cast<uint8_t>(i);
  }
  t[kMaxMatch - kMinMatch] = kNumLengthSymbols - 1;  // 258 has its own code
  return t;
}();

// Distance symbol 0-31 of a distance 1-65536: two symbols per power of two past 4.
inline unsigned DistanceSymbol(uint32_t distance) {
  const uint32_t d = distance - 1;
  if (d < 4) return d;
  const unsigned log = 31 - static_cast<unsigned>(std::countl_zero(d));
  return 2 * log + ((d >> (log - 1)) & 1);
}

struct BlockSymbols {
  uint32_t* items;
  size_t capacity;
  size_t count = 0;
  uint32_t litlenFrequency[kNumLitlenSymbols] = {};
  uint32_t distanceFrequency[kNumDistanceSymbols] = {};

  void AddLiteral(uint8_t byte) {
    items[count++] = byte;
    AddLiteralFrequency(byte);
  }
  void AddMatch(unsigned length, uint32_t distance) {
    items[count++] = (distance << 8) | (length - kMinMatch);
    AddMatchFrequency(length, distance);
  }
  void AddLiteralFrequency(uint8_t byte) { ++litlenFrequency[byte]; }
  void AddMatchFrequency(unsigned length, uint32_t distance) {
    ++litlenFrequency[kFirstLengthSymbol + kLengthSymbolIndex[length - kMinMatch]];
    ++distanceFrequency[DistanceSymbol(distance)];
  }
  void Clear() {
    count = 0;
    std::memset(litlenFrequency, 0, sizeof litlenFrequency);
    std::memset(distanceFrequency, 0, sizeof distanceFrequency);
  }
};

}  // namespace pack::codec
