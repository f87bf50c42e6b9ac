// One suite that every CRC-32C path runs: published vectors, every short length at every
// alignment, continuation, and buffers long enough to cross the interleaved block sizes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/crc32c/Crc32c.h"

namespace core::crc32c {

// Names the path in failure messages (found by argument-dependent lookup).
void PrintTo(const Path& path, std::ostream* out) {
  *out << path.name;
}

namespace {

// The fixed seed gives the same bytes on each call, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937 random(20240601);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Each test body runs once for each Path, and GetParam() returns the one under test.
class Crc32cPathTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so instructions that this processor
    // lacks are never executed.
    if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " is not supported here";
  }
  // The starting checksum comes last here so that it can default to 0, whereas extend takes it
  // first.
  uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0) const {
    return GetParam().extend(crc, data, size);
  }
};

TEST_P(Crc32cPathTest, PublishedVectors) {
  std::vector<uint8_t> ascending(32), descending(32);
  for (int i = 0; i < 32; ++i) {
    ascending[i] = static_cast<uint8_t>(i);
    descending[i] = static_cast<uint8_t>(31 - i);
  }
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t crc;
  } cases[] = {
      {"no bytes", {}, 0},
      {"123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xE3069283},
      {"abc", {'a', 'b', 'c'}, 0x364B3FB7},
      {"32 zero bytes", std::vector<uint8_t>(32, 0x00), 0x8A9136AA},
      {"32 0xFF bytes", std::vector<uint8_t>(32, 0xFF), 0x62A8AB43},
      {"0 to 31", ascending, 0x46DD794E},
      {"31 to 0", descending, 0x113FDB5C},
  };
  // The vector of the first case is empty and its data() may be null, so a path must accept a null
  // pointer with length 0.
  for (const auto& c : cases) EXPECT_EQ(Crc(c.data.data(), c.data.size()), c.crc) << c.name;
}

TEST_P(Crc32cPathTest, EveryShortLengthAtEveryAlignmentMatchesBytewise) {
  // The furthest read ends at 15 + 70 = 85, inside the 86 bytes. The 64-byte alignment of the
  // buffer makes each offset the true misalignment of the address, so all 16 positions within a
  // 16-byte word are covered.
  alignas(64) uint8_t buffer[16 + 70];
  const std::vector<uint8_t> random = RandomBytes(sizeof buffer);
  std::memcpy(buffer, random.data(), sizeof buffer);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length = 0; length <= 70; ++length) {
      EXPECT_EQ(Crc(buffer + offset, length), ExtendBytewise(0, buffer + offset, length))
          << "offset " << offset << ", length " << length;
    }
  }
}

// The checksum of the first part is passed in as the start value for the second, so a finished
// result must be usable without any adjustment by the caller. Splits at 0 and 2000 leave one part
// empty, which must return the start value unchanged.
TEST_P(Crc32cPathTest, ContinuesAFinishedChecksum) {
  const std::vector<uint8_t> data = RandomBytes(2000);
  const uint32_t whole = ExtendBytewise(0, data.data(), data.size());
  for (size_t split : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{999}, size_t{2000}}) {
    EXPECT_EQ(Crc(data.data() + split, data.size() - split, Crc(data.data(), split)), whole)
        << "split at " << split;
  }
}

// Three stripes make blocks of 768, 12288 and 196608 bytes, each tried one byte short, exact and
// one byte over. 209671 is 196608 + 12288 + 768 + 7, so one call can pass through all three block
// sizes and a tail.
TEST_P(Crc32cPathTest, LongBuffersAcrossBlockSizesMatchBytewise) {
  // Around blocks of three stripes of 256 bytes, 4 KiB and 64 KiB, mixes of them, a few MiB.
  const size_t lengths[] = {767,    768,    769,    1536,   12287,          12288,           12289,
                            196607, 196608, 196609, 209671, 3 * 196608 + 7, 3 * 1048576 + 77};
  // The 8 spare bytes leave room for the longest length to start at offset 3.
  const std::vector<uint8_t> data = RandomBytes(3 * 1048576 + 77 + 8);
  for (size_t length : lengths) {
    for (size_t offset : {size_t{0}, size_t{3}}) {
      EXPECT_EQ(Crc(data.data() + offset, length), ExtendBytewise(0, data.data() + offset, length))
          << "offset " << offset << ", length " << length;
    }
  }
}

// Test names may not contain punctuation such as dots or hyphens, so "sse4.2" becomes "sse4_2".
// Names must still differ after this replacement, since duplicates are rejected.
std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The suite takes its parameters from Paths(), so a path added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(AllPaths, Crc32cPathTest,
                         ::testing::ValuesIn(Paths().begin(), Paths().end()), PathName);

TEST(Crc32cDispatchTest, ChoosesTheFirstSupportedPath) {
  // A path placed ahead of these two in the order of choice needs a new expectation here.
  EXPECT_STREQ(ChosenPath().name, Sse42Supported() ? "sse4.2" : "slicing-by-8");
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Extend(0, digits, sizeof digits), 0xE3069283u);
}

}  // namespace
}  // namespace core::crc32c
