// Deflate blocks written by hand: the distance codes 30 and 31 that reach past 32 KiB, in fixed
// and dynamic blocks, and the invalid codes and headers a decoder must refuse.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pack/codec/StreamCodec.h"
#include "tests/codec/Samples.h"
#include "tests/codec/StreamBuilder.h"

namespace codec_test {
namespace {

// A match written with an explicit distance code and extra bits, and the distance it must mean.
struct FarMatch {
  // The symbol, code and extra values are what the tests write into the stream; length and
  // distance are what the decoder must make of them, and only those two feed the expected output.
  unsigned lengthSymbol;
  unsigned lengthExtraBits;
  unsigned lengthExtra;
  unsigned length;
  unsigned distanceCode;
  unsigned distanceExtra;  // 14 bits for codes 30 and 31
  unsigned distance;
};

// Distance codes 30 and 31 start at 32769 and 49153 and add their 14 extra bits, so the rows cover
// both ends of each range: 32769 + 16383 = 49152 and 49153 + 16383 = 65536. Lengths follow the
// same pattern: symbol 284 starts at 227, and extra 30 makes it 257.
constexpr FarMatch kFarMatches[] = {
    {257, 0, 0, 3, 30, 0, 32769},    {264, 0, 0, 10, 30, 16383, 49152},
    {285, 0, 0, 258, 31, 0, 49153},  {265, 1, 1, 12, 31, 16383, 65536},
    {258, 0, 0, 4, 30, 1234, 34003}, {284, 5, 30, 257, 31, 8192, 57345},
};

// 65536 bytes of output before the far matches, in two stored blocks.
Bytes Prefix() {
  // 65536 bytes is the least that lets even the first far match use the largest distance; the
  // fixed arguments give both the stream and the expectation the same bytes.
  return RandomBytes(65536, 42);
}

// A stored block holds its length in 16 bits, so 65535 bytes is its limit and the last byte needs
// a block of its own. Neither block is final, since the caller appends the one under test.
void AppendPrefix(StreamBuilder& b, const Bytes& prefix) {
  b.StoredBlock({prefix.data(), 65535}, false);
  b.StoredBlock({prefix.data() + 65535, 1}, false);
}

Bytes ExpectedOutput(const Bytes& prefix) {
  Bytes out = prefix;
  for (const FarMatch& m : kFarMatches) {
    // The source index is taken from the current size, so it moves forward with each byte pushed
    // and the distance stays constant through the match.
    for (unsigned i = 0; i < m.length; ++i) out.push_back(out[out.size() - m.distance]);
  }
  return out;
}

TEST(HandBuiltBlocks, FarDistanceCodesInFixedBlock) {
  const Bytes prefix = Prefix();
  StreamBuilder b;
  AppendPrefix(b, prefix);
  b.Bits(1, 1).Bits(1, 2);  // final, fixed codes
  for (const FarMatch& m : kFarMatches) {
    // Bits takes the value first and then its width; symbols without extra bits pass a width of 0.
    // The order is fixed by the format: length symbol, its extra bits, distance code, its extra
    // bits.
    b.FixedLitlen(m.lengthSymbol).Bits(m.lengthExtra, m.lengthExtraBits);
    b.FixedDistance(m.distanceCode).Bits(m.distanceExtra, 14);
  }
  // Symbol 256 ends the block; without it the decoder would go on reading codes from the bytes
  // after it.
  b.FixedLitlen(256);
  const Bytes expected = ExpectedOutput(prefix);
  const Decoded d = Decompress(b.Stream(expected), expected.size());
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.out, expected);
}

// Writes a dynamic block header whose code lengths are sent one by one with a precode in which
// every length used has a codeword; `tokens` may add repeat codes (symbol, extra) instead.
struct Token {
  // Symbols 0 to 15 stand for a code length itself, 16 to 18 for repeats, whose count is carried
  // in extra.
  unsigned symbol;
  unsigned extra;
};

void DynamicHeader(StreamBuilder& b, unsigned numLitlen, unsigned numDistance,
                   const std::array<uint8_t, 19>& precodeLengths,
                   const std::vector<Token>& tokens) {
  // Precode lengths are sent in this order, not in symbol order, so the array indexed by symbol
  // has to be permuted on the way out.
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  // Indexed by precode symbol: only the repeats 16, 17 and 18 are followed by extra bits.
  static constexpr unsigned kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 2, 3, 7};
  // Counts are sent less their minimum: 288 literal/length codes become 31 and 32 distance codes
  // become 31, the most that 5 bits hold. All 19 precode lengths are sent, so the last field is
  // 15. The tokens are not compared with these counts, which lets a test write a header that
  // contradicts them.
  b.Bits(numLitlen - 257, 5).Bits(numDistance - 1, 5).Bits(19 - 4, 4);
  for (uint8_t symbol : kOrder) b.Bits(precodeLengths[symbol], 3);
  const std::vector<uint32_t> codes = CanonicalCodes(precodeLengths);
  for (const Token& t : tokens) {
    b.Code(codes[t.symbol], precodeLengths[t.symbol]).Bits(t.extra, kExtraBits[t.symbol]);
  }
}

std::vector<Token> Literally(const std::vector<uint8_t>& lengths) {
  std::vector<Token> tokens;
  for (uint8_t len : lengths) tokens.push_back({len, 0});
  return tokens;
}

// Literals 9 bits, symbols 256-287 6 bits (all 288 declared), 32 distance codes of 5 bits.
std::vector<uint8_t> WideLitlenLengths() {
  // The code is complete: 256 codewords of 9 bits take 256/512 of the code space and 32 of 6 bits
  // take 32/64. Symbols 286 and 287 get codewords too, although no match may use them.
  std::vector<uint8_t> lengths(288, 9);
  for (unsigned s = 256; s < 288; ++s) lengths[s] = 6;
  return lengths;
}

// Covers just the lengths 9, 6 and 5, and is complete: 1/2 + 1/4 + 1/4. Lengths with any other
// value need a different precode.
constexpr std::array<uint8_t, 19> kWidePrecode = [] {
  std::array<uint8_t, 19> p{};
  p[9] = 1;
  p[6] = 2;
  p[5] = 2;
  return p;
}();

// Declares all 288 literal/length and 32 distance codes, so a decoder that allows only 286 or 30
// would refuse the header before it reached a match. A literal goes first, to use a 9-bit codeword
// as well.
TEST(HandBuiltBlocks, FarDistanceCodesInDynamicBlockWithAllCodesDeclared) {
  const Bytes prefix = Prefix();
  const std::vector<uint8_t> litlen = WideLitlenLengths();
  const std::vector<uint8_t> distance(32, 5);
  // The header sends both sets of lengths as one sequence, literal/length first: 288 + 32 = 320
  // tokens here.
  std::vector<uint8_t> all = litlen;
  all.insert(all.end(), distance.begin(), distance.end());

  StreamBuilder b;
  AppendPrefix(b, prefix);
  b.Bits(1, 1).Bits(2, 2);  // final, dynamic codes
  DynamicHeader(b, 288, 32, kWidePrecode, Literally(all));
  const std::vector<uint32_t> litlenCodes = CanonicalCodes(litlen);
  const std::vector<uint32_t> distanceCodes = CanonicalCodes(distance);
  b.Code(litlenCodes['A'], 9);
  for (const FarMatch& m : kFarMatches) {
    b.Code(litlenCodes[m.lengthSymbol], 6).Bits(m.lengthExtra, m.lengthExtraBits);
    b.Code(distanceCodes[m.distanceCode], 5).Bits(m.distanceExtra, 14);
  }
  b.Code(litlenCodes[256], 6);

  Bytes expected = prefix;
  expected.push_back('A');
  for (const FarMatch& m : kFarMatches) {
    for (unsigned i = 0; i < m.length; ++i)
      expected.push_back(expected[expected.size() - m.distance]);
  }
  const Decoded d = Decompress(b.Stream(expected), expected.size());
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.out, expected);
}

// Each case starts with a valid stored block, whose size sets how far back a match may reach. The
// distance cases go one byte beyond it, for example code 31 with extra 16383, which is 65536,
// after 65535 bytes.
TEST(HandBuiltBlocks, InvalidFixedBlockSymbols) {
  const struct {
    const char* name;
    unsigned prefixSize;
    unsigned litlenSymbol;
    unsigned distanceCode;
    unsigned distanceExtra;
  } kCases[] = {
      {"distance 32769 after 32768 bytes", 32768, 257, 30, 0},
      {"distance 65536 after 65535 bytes", 65535, 257, 31, 16383},
      {"distance 2 after 1 byte", 1, 257, 1, 0},
      {"literal/length symbol 286", 10, 286, 0, 0},
      {"literal/length symbol 287", 10, 287, 0, 0},
  };
  for (const auto& c : kCases) {
    const Bytes prefix = RandomBytes(c.prefixSize, 5);
    StreamBuilder b;
    b.StoredBlock(prefix, false);
    b.Bits(1, 1).Bits(1, 2).FixedLitlen(c.litlenSymbol);
    // Symbols 286 and 287 have codewords in the fixed code but no length, so no distance follows
    // them. For the others the width is code / 2 - 1 from code 4 on, which is 14 for code 30, and
    // 0 for code 1.
    if (c.litlenSymbol < 286) {
      b.FixedDistance(c.distanceCode)
          .Bits(c.distanceExtra, c.distanceCode >= 4 ? c.distanceCode / 2 - 1 : 0);
    }
    b.FixedLitlen(256);
    // The capacity exceeds every prefix plus its three-byte match, so a full buffer cannot be the
    // reason for the refusal.
    EXPECT_EQ(Decompress(b.Stream(prefix), 100000).rc, pack::kStreamCorrupt) << c.name;
  }
}

// Each case spoils one property of an otherwise valid header. The precode is chosen to have a
// codeword for every length the case sends, so that the fault lies where the name says.
TEST(HandBuiltBlocks, InvalidDynamicHeaders) {
  const std::vector<uint8_t> litlen = WideLitlenLengths();
  std::vector<uint8_t> valid = litlen;
  valid.insert(valid.end(), 32, 5);
  // The code space used is 1/2 + 1/4 + 1/8, which leaves 1/8 without a symbol.
  std::array<uint8_t, 19> incompletePrecode = kWidePrecode;  // 9: 1, 6: 2, 5: 3 bits
  incompletePrecode[5] = 3;
  std::array<uint8_t, 19> withZero = kWidePrecode;  // 9: 1, 6: 2, 5 and 0: 3 bits
  withZero[5] = 3;
  withZero[0] = 3;
  std::array<uint8_t, 19> withRepeats{};  // 9, 16, 18: 2 bits, 5, 6: 3 bits
  withRepeats[9] = withRepeats[16] = withRepeats[18] = 2;
  withRepeats[5] = withRepeats[6] = 3;
  std::vector<uint8_t> noEndOfBlock = valid;
  // Dropping the 6-bit codeword of 256 frees 1/64, and shortening 257 from 6 to 5 bits takes that
  // 1/64 up again. The missing end-of-block code is then the only thing wrong.
  noEndOfBlock[256] = 0;
  noEndOfBlock[257] = 5;  // keeps the Kraft sum at one
  std::vector<uint8_t> overSubscribed = valid;
  // Literal 0 goes from 9 to 6 bits, 8/512 instead of 1/512, so the sum becomes 519/512.
  overSubscribed[0] = 6;
  std::vector<uint8_t> incompleteLitlen = valid;
  incompleteLitlen[0] = 0;
  std::vector<uint8_t> incompleteDistance = valid;
  // Index 288 is the first distance code, after the 288 literal/length ones; at 6 bits it leaves
  // the distance code at 63/64.
  incompleteDistance[288] = 6;

  const struct {
    const char* name;
    std::array<uint8_t, 19> precode;
    std::vector<Token> tokens;
  } kCases[] = {
      {"incomplete precode", incompletePrecode, Literally(valid)},
      {"repeat with nothing before it", withRepeats, {{16, 0}}},
      {"repeat past the declared count", withRepeats,
       [&] {
         auto t = Literally(std::vector<uint8_t>(valid.begin(), valid.end() - 10));
         t.push_back({18, 0});  // 11 zeros where only 10 are left
         return t;
       }()},
      {"no end-of-block code", withZero, Literally(noEndOfBlock)},
      {"over-subscribed literal/length code", kWidePrecode, Literally(overSubscribed)},
      {"incomplete literal/length code", withZero, Literally(incompleteLitlen)},
      {"incomplete distance code", kWidePrecode, Literally(incompleteDistance)},
  };
  for (const auto& c : kCases) {
    StreamBuilder b;
    b.Bits(1, 1).Bits(2, 2);
    DynamicHeader(b, 288, 32, c.precode, c.tokens);
    b.Bits(0, 32);  // whatever follows
    EXPECT_EQ(Decompress(b.Stream({}), 1000).rc, pack::kStreamCorrupt) << c.name;
  }
}

// Encoders may send a distance code with one codeword, or none for a block without matches.
TEST(HandBuiltBlocks, SparseDistanceCodesAreAccepted) {
  const std::vector<uint8_t> litlen = WideLitlenLengths();
  const std::vector<uint32_t> litlenCodes = CanonicalCodes(litlen);
  for (unsigned used : {0u, 1u}) {
    std::vector<uint8_t> all = litlen;
    // The length sent equals the loop value: 0 leaves the code without any codeword, 1 gives it a
    // single one-bit codeword that fills only half the code space.
    all.push_back(static_cast<uint8_t>(used));  // one distance code: length 1 or unused
    std::array<uint8_t, 19> precode = kWidePrecode;
    precode[used] = 3;
    precode[5] = 3;  // 9:1, 6:2, 5:3, used:3 - complete
    StreamBuilder b;
    b.Bits(1, 1).Bits(2, 2);
    DynamicHeader(b, 288, 1, precode, Literally(all));
    b.Code(litlenCodes['x'], 9).Code(litlenCodes['y'], 9);
    Bytes expected{'x', 'y'};
    if (used == 1) {
      // The only distance codeword is a 0 bit and means distance 1, so the match repeats the last
      // byte: the output is x followed by five y.
      b.Code(litlenCodes[258], 6).Code(0, 1);  // length 4, distance 1
      expected.insert(expected.end(), 4, 'y');
    }
    b.Code(litlenCodes[256], 6);
    const Decoded d = Decompress(b.Stream(expected), 100);
    EXPECT_EQ(d.rc, 0) << used << " distance codes";
    EXPECT_EQ(d.out, expected) << used << " distance codes";
  }
}

}  // namespace
}  // namespace codec_test
