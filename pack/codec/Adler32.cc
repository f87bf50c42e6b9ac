#include "pack/codec/Adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pack::codec {
namespace {

constexpr uint32_t kModulus = 65521;
// Most bytes that can be summed before the 32-bit sum of sums may overflow.
constexpr size_t kMaxRun = 5552;

void ScalarRun(uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t n) {
  for (; n >= 4; n -= 4, p += 4) {
    s1 += p[0];
    s2 += s1;
    s1 += p[1];
    s2 += s1;
    s1 += p[2];
    s2 += s1;
    s1 += p[3];
    s2 += s1;
  }
  for (; n > 0; --n) {
    s1 += *p++;
    s2 += s1;
  }
}

#if defined(__SSE2__)
// Sums 32-byte chunks of one run. For a chunk b[0..31] starting with sums (s1, s2):
// s1 += sum b[i], s2 += 32 * s1 + sum (32 - i) * b[i]. The s1 of each chunk start is kept as a
// running vector of byte sums so that the multiplication by 32 happens once per run.
void VectorRun(uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t chunks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i w2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i w3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i byteSums = zero;    // sum of all bytes so far
  __m128i prefixSums = zero;  // sum over chunks of byteSums before the chunk
  __m128i weighted = zero;    // sum of (32 - i) * b[i]
  for (size_t c = 0; c < chunks; ++c, p += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    prefixSums = _mm_add_epi32(prefixSums, byteSums);
    byteSums = _mm_add_epi32(byteSums, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
    const __m128i m1 = _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), w1);
    const __m128i m2 = _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), w2);
    const __m128i m3 = _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), w3);
    const __m128i m4 = _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), w4);
    weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_add_epi32(m1, m2), _mm_add_epi32(m3, m4)));
  }
  alignas(16) uint32_t bs[4], ps[4], ws[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(bs), byteSums);
  _mm_store_si128(reinterpret_cast<__m128i*>(ps), prefixSums);
  _mm_store_si128(reinterpret_cast<__m128i*>(ws), weighted);
  const uint64_t bytes = uint64_t{bs[0]} + bs[1] + bs[2] + bs[3];
  const uint64_t prefix = uint64_t{ps[0]} + ps[1] + ps[2] + ps[3];
  const uint64_t weight = uint64_t{ws[0]} + ws[1] + ws[2] + ws[3];
  const uint64_t newS2 = s2 + uint64_t{32} * chunks * s1 + 32 * prefix + weight;
  s1 = static_cast<uint32_t>((s1 + bytes) % kModulus);
  s2 = static_cast<uint32_t>(newS2 % kModulus);
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  while (size > 0) {
    size_t n = size < kMaxRun ? size : kMaxRun;
#if defined(__SSE2__)
    const size_t chunks = n / 32;
    if (chunks > 0) {
      VectorRun(s1, s2, data, chunks);
      data += chunks * 32;
      size -= chunks * 32;
      n -= chunks * 32;
    }
#endif
    ScalarRun(s1, s2, data, n);
    data += n;
    size -= n;
    s1 %= kModulus;
    s2 %= kModulus;
  }
  return (s2 << 16) | s1;
}

}  // namespace pack::codec
