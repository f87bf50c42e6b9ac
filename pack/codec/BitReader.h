// Bit input of the deflate decoder: a 64-bit buffer refilled a machine word at a time.
//
// Bits are consumed least significant first. `count` bits of `buffer` are valid; any bits
// above them are zero or the true bits of the next input bytes (a word refill loads ahead), so a
// later refill ORs identical bits over them. RefillWord() needs 8 readable bytes at `next`;
// Refill() falls back to byte loads near the end, and past the end appends zero bytes that it
// counts in `phantom`. Consuming any of those means the input was cut short: Overrun().
// Never reads outside [next, end). A value type owned by one decode call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pack::codec {

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

struct BitReader {
  const uint8_t* next;
  const uint8_t* end;
  uint64_t buffer = 0;
  unsigned count = 0;
  size_t phantom = 0;

  bool CanRefillWord() const { return end - next >= 8; }

  // Tops the buffer up to at least 56 bits with one unaligned load.
  void RefillWord() {
    buffer |= LoadLittleEndian64(next) << count;
    next += (63 - count) >> 3;
    count |= 56;
  }

  void Refill() {
    if (CanRefillWord()) {
      RefillWord();
      return;
    }
    while (count <= 56) {
      if (next < end)
        buffer |= uint64_t{*next++} << count;
      else
        ++phantom;
      count += 8;
    }
  }

  uint32_t Peek(unsigned n) const {
    return static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) {
    buffer >>= n;
    count -= n;
  }
  // Up to 32 bits; the caller refilled enough.
  uint32_t Take(unsigned n) {
    const uint32_t v = Peek(n);
    Drop(n);
    return v;
  }

  bool Overrun() const { return phantom * 8 > count; }

  // Skips to the next byte boundary and hands the unread bytes back to `next`, emptying the
  // buffer (stored blocks and the trailer are read bytewise). False on overrun.
  bool AlignToByte() {
    Drop(count & 7);
    if (Overrun()) return false;
    next -= (count >> 3) - phantom;
    buffer = 0;
    count = 0;
    phantom = 0;
    return true;
  }
};

}  // namespace pack::codec
