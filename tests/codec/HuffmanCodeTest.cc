// The encoder's Huffman codes: length-limited, always complete, and zero only for unused
// symbols, however skewed the frequencies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/codec/HuffmanCode.h"
#include "tests/codec/Samples.h"

namespace codec_test {
namespace {

// What Examine measured for one set of code lengths; the test compares it with the limit that was
// asked for.
struct Check {
  unsigned maxLength;
  uint64_t kraftNumerator;  // sum of 2^(maxLength - length) over used symbols
  bool zeroOnlyWhenUnused;
  unsigned longest;
};

// A code is complete when the numerator equals 2^maxLength. With a limit of 15, two symbols of
// length 1 add 16384 each and reach 32768. The zero check works in one direction only: an unused
// symbol may have a length.
Check Examine(const std::vector<uint32_t>& freq, unsigned maxLength) {
  std::vector<uint8_t> lengths(freq.size());
  pack::codec::BuildCodeLengths(freq.data(), static_cast<unsigned>(freq.size()), maxLength,
                                lengths.data());
  Check c{maxLength, 0, true, 0};
  for (size_t s = 0; s < freq.size(); ++s) {
    if (lengths[s] != 0) c.kraftNumerator += uint64_t{1} << (maxLength - lengths[s]);
    if (freq[s] != 0 && lengths[s] == 0) c.zeroOnlyWhenUnused = false;
    if (lengths[s] > c.longest) c.longest = lengths[s];
  }
  return c;
}

TEST(HuffmanCode, LengthsAreLimitedAndComplete) {
  std::vector<uint32_t> fibonacci(288);
  uint32_t a = 1, b = 1;
  for (auto& f : fibonacci) {
    // Fibonacci frequencies make an unlimited Huffman tree one level deeper per symbol, so 19 of
    // them already go far past 7 bits. The cap at 100000000 keeps a + b within 32 bits.
    f = a;
    const uint32_t next = a + b;
    a = b;
    b = next > 100000000 ? 100000000 : next;
  }
  std::vector<uint32_t> oneHeavy(286, 1);
  oneHeavy[65] = 1000000;
  std::vector<uint32_t> single(30, 0);
  // With one symbol used, or none, completeness still has to hold, so unused symbols must receive
  // codewords too.
  single[29] = 7;
  const std::vector<uint32_t> none(30, 0);
  std::vector<uint32_t> randomFreq(286);
  const std::vector<uint8_t> r = RandomBytes(286 * 2, 3);
  // The shift by 0 to 15 spreads the 16-bit values over many magnitudes, and some may become 0,
  // that is, unused.
  for (size_t i = 0; i < randomFreq.size(); ++i)
    randomFreq[i] = (r[2 * i] << 8 | r[2 * i + 1]) >> (r[2 * i] % 16);

  const struct {
    const char* name;
    std::vector<uint32_t> freq;
    unsigned maxLength;
  } kCases[] = {
      {"fibonacci, 15 bits", fibonacci, 15},
      {"fibonacci precode, 7 bits",
       std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
      {"one symbol dominates", oneHeavy, 15},
      {"one symbol used", single, 15},
      {"no symbol used", none, 15},
      {"random", randomFreq, 15},
  };
  for (const auto& c : kCases) {
    const Check check = Examine(c.freq, c.maxLength);
    EXPECT_LE(check.longest, c.maxLength) << c.name;
    EXPECT_EQ(check.kraftNumerator, uint64_t{1} << c.maxLength) << c.name << ": not complete";
    EXPECT_TRUE(check.zeroOnlyWhenUnused) << c.name;
  }
}

}  // namespace
}  // namespace codec_test
