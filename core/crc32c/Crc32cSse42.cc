// The SSE4.2 path. This file alone is compiled with -msse4.2 -mpclmul (see CMakeLists.txt);
// nothing here may run before the dispatcher has checked Sse42Supported().
//
// One crc32 instruction has a latency of three cycles but the CPU can start one per cycle, so
// the buffer is cut into blocks of three equal stripes that are checksummed side by side, each
// from a zero state except the first. The stripe states are then merged: state(A B C) =
// state(A)*x^(16L) + state(B)*x^(8L) + state(C) modulo the polynomial, for stripes of L bytes.
// Multiplying by x^(8L) is one carry-less multiply by the constant x^(8L-33) followed by a crc32
// of the 64-bit product, which reduces it and contributes the missing x^32; the remaining x^1
// comes from the bit-reflected layout of the product. Each block costs two such merges, so
// stripes are as long as the remaining data allows.
#include <nmmintrin.h>
#include <wmmintrin.h>

#include <cstring>

#include "core/crc32c/Crc32c.h"

namespace core::crc32c {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78;
// Stripes of 64 KiB keep the hardware prefetchers on long sequential runs (with 8 KiB stripes a
// 64 MiB buffer ran about a third slower); the shorter sizes catch what is left.
constexpr size_t kLongStripe = 65536;
constexpr size_t kMediumStripe = 4096;
constexpr size_t kShortStripe = 256;

// a * b modulo the polynomial, both bit-reflected (bit 31 holds the coefficient of x^0).
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    if (a & (1u << bit)) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^n modulo the polynomial, bit-reflected.
constexpr uint32_t XPowerModP(uint64_t n) {
  uint32_t result = 0x80000000;  // x^0
  uint32_t square = 0x40000000;  // x^1, then x^2, x^4, ...
  for (; n != 0; n >>= 1) {
    if (n & 1) result = MultiplyModP(result, square);
    square = MultiplyModP(square, square);
  }
  return result;
}

static_assert(XPowerModP(32) == kPolynomial, "x^32 reduces to the polynomial's low terms");

uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// state * x^(8 * bytes), where `multiplier` = XPowerModP(8 * bytes - 33).
uint32_t Shift(uint32_t state, uint32_t multiplier) {
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(state)),
                                               _mm_cvtsi32_si128(static_cast<int>(multiplier)), 0);
  return static_cast<uint32_t>(_mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
}

// Consumes whole blocks of three stripes of kStripe bytes from `p`, updating `state`.
template <size_t kStripe>
void ThreeStripes(uint32_t& state, const uint8_t*& p, size_t& size) {
  constexpr uint32_t kShiftOne = XPowerModP(8 * kStripe - 33);
  constexpr uint32_t kShiftTwo = XPowerModP(16 * kStripe - 33);
  while (size >= 3 * kStripe) {
    uint64_t a = state;
    uint64_t b = 0;
    uint64_t c = 0;
    const uint8_t* const stripeEnd = p + kStripe;
    do {
      a = _mm_crc32_u64(a, Load64(p));
      b = _mm_crc32_u64(b, Load64(p + kStripe));
      c = _mm_crc32_u64(c, Load64(p + 2 * kStripe));
      p += 8;
    } while (p != stripeEnd);
    state = Shift(static_cast<uint32_t>(a), kShiftTwo) ^
            Shift(static_cast<uint32_t>(b), kShiftOne) ^ static_cast<uint32_t>(c);
    p += 2 * kStripe;
    size -= 3 * kStripe;
  }
}

}  // namespace

uint32_t ExtendSse42(uint32_t crc, const uint8_t* data, size_t size) {
  uint32_t state = ~crc;
  const uint8_t* p = data;
  // Aligned loads do not cross cache lines.
  while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    state = _mm_crc32_u8(state, *p++);
    --size;
  }
  ThreeStripes<kLongStripe>(state, p, size);
  ThreeStripes<kMediumStripe>(state, p, size);
  ThreeStripes<kShortStripe>(state, p, size);
  uint64_t wide = state;
  for (; size >= 8; size -= 8, p += 8) wide = _mm_crc32_u64(wide, Load64(p));
  state = static_cast<uint32_t>(wide);
  for (; size > 0; --size) state = _mm_crc32_u8(state, *p++);
  return ~state;
}

}  // namespace core::crc32c
