// The stream wrapper and the result codes: header bytes, level range, trailer, truncation,
// destination size.
#include <gtest/gtest.h>

#include <string>

#include "pack/codec/StreamCodec.h"
#include "tests/codec/Samples.h"
#include "tests/codec/StreamBuilder.h"

namespace codec_test {
namespace {

// Pins the exact bytes and numeric result codes of the stream wrapper, where the round-trip tests
// only ask that data comes back. Streams come either from this helper, which fills a buffer of the
// bound's size and trims it, or from hex strings that put one fault in a known place. They then go
// through the shared Decompress helper, or straight to the codec when the reported lengths matter.
// Lengths are passed in and out: capacity before a call, bytes produced after it, so each call
// needs its length set afresh.
Bytes Compress(const Bytes& data, int level) {
  Bytes out(pack::StreamCompressBound(data.size()));
  size_t len = out.size();
  EXPECT_EQ(pack::StreamCompress(out.data(), &len, data.data(), data.size(), level), 0);
  out.resize(len);
  return out;
}

// Two header bytes, then 03 00: a final fixed block holding only the end code, 3 + 7 = 10 bits
// padded to two bytes. The Adler-32 of no data is 1, stored high byte first.
TEST(StreamFormat, NoBytesAtLevelOneGiveTheEightByteStream) {
  EXPECT_EQ(Compress({}, 1), Hex("88 1c 03 00 00 00 00 01"));
}

// The top two bits of the second byte carry the class: 1c gives 0, 5a gives 1, 98 gives 2, d6
// gives 3. The low five bits make the pair a multiple of 31, as in 0x881c = 31 * 1124, so they
// change with the class. The levels listed sit at the edges of the classes.
TEST(StreamFormat, HeaderAnnouncesTheWindowAndTheLevelClass) {
  const struct {
    int level;
    const char* header;
  } kCases[] = {{0, "88 1c"}, {1, "88 1c"}, {2, "88 5a"}, {5, "88 5a"},
                {6, "88 98"}, {7, "88 d6"}, {9, "88 d6"}};
  const Bytes data = Text(5000, 1);
  for (const auto& c : kCases) {
    const Bytes stream = Compress(data, c.level);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 2), Hex(c.header)) << "level " << c.level;
    EXPECT_EQ(Decompress(stream, data.size()).out, data) << "level " << c.level;
  }
}

TEST(StreamFormat, BadArgumentsAreRefused) {
  uint8_t in[4] = {};
  uint8_t out[64];
  size_t len = sizeof out;
  EXPECT_EQ(pack::StreamCompress(out, &len, in, sizeof in, -1), pack::kStreamBadArgument);
  EXPECT_EQ(pack::StreamCompress(out, &len, in, sizeof in, 10), pack::kStreamBadArgument);
  EXPECT_EQ(pack::StreamCompress(out, nullptr, in, sizeof in, 1), pack::kStreamBadArgument);
  // A null input is paired with a size of 1, so there is a byte the codec would have to read.
  EXPECT_EQ(pack::StreamCompress(out, &len, nullptr, 1, 1), pack::kStreamBadArgument);
  EXPECT_EQ(pack::StreamDecompress(nullptr, &len, in, sizeof in), pack::kStreamBadArgument);
}

TEST(StreamFormat, CompressionThatDoesNotFitGivesBufferError) {
  const Bytes data = Text(20000, 2);
  // Level 9 here must match the level in the loop, or needed - 1 would no longer be exactly one
  // byte short.
  const size_t needed = Compress(data, 9).size();
  Bytes out(needed);
  for (size_t capacity : {size_t{0}, size_t{5}, needed / 2, needed - 1}) {
    size_t len = capacity;
    EXPECT_EQ(pack::StreamCompress(out.data(), &len, data.data(), data.size(), 9),
              pack::kStreamBufferTooSmall)
        << "capacity " << capacity;
    // A failed compression reports no bytes, unlike a decompression that runs out of room, which
    // reports the prefix it wrote.
    EXPECT_EQ(len, 0u);
  }
}

// Each row: a stream, the destination capacity, the result and the bytes written.
TEST(StreamFormat, DecompressionResults) {
  // Refused headers other than the "not a multiple of 31" row and the half header still pass the
  // checksum (0x9818 = 31 * 1256), so the window, method or dictionary bit alone causes the
  // refusal. In the "hello" rows, 01 opens a final stored block, 05 00 is its length and fa ff the
  // complement.
  const struct {
    const char* name;
    const char* stream;
    size_t capacity;
    // Literal numbers pin the values callers see: -3 is the corrupt result, -5 the too-small one.
    int rc;
    std::string out;
  } kCases[] = {
      {"empty stream", "88 1c 03 00 00 00 00 01", 16, 0, ""},
      {"32 KiB window of standard encoders", "78 9c 03 00 00 00 00 01", 16, 0, ""},
      {"smallest window", "08 1d 03 00 00 00 00 01", 16, 0, ""},
      {"window 2^17 (CINFO 9)", "98 18 03 00 00 00 00 01", 16, -3, ""},
      {"window 2^23 (CINFO 15)", "f8 00 03 00 00 00 00 01", 16, -3, ""},
      {"preset dictionary", "88 3b 00 00 00 01 03 00 00 00 00 01", 16, -3, ""},
      {"preset dictionary, no dictionary id", "88 3b 03 00 00 00 00 01", 16, -3, ""},
      {"header not a multiple of 31", "88 1d 03 00 00 00 00 01", 16, -3, ""},
      {"method 7", "87 05 03 00 00 00 00 01", 16, -3, ""},
      {"block type 3", "88 1c 07 00 00 00 00 01", 16, -3, ""},
      {"stored block", "88 1c 01 05 00 fa ff 68 65 6c 6c 6f 06 2c 02 15", 16, 0, "hello"},
      {"stored block, exact room", "88 1c 01 05 00 fa ff 68 65 6c 6c 6f 06 2c 02 15", 5, 0,
       "hello"},
      {"stored block, one byte short", "88 1c 01 05 00 fa ff 68 65 6c 6c 6f 06 2c 02 15", 4, -5,
       "hell"},
      {"stored length and complement disagree", "88 1c 01 05 00 fa fe 68 65 6c 6c 6f 06 2c 02 15",
       16, -3, ""},
      {"stored data cut short", "88 1c 01 05 00 fa ff 68 65", 16, -3, ""},
      {"bad Adler-32", "88 1c 03 00 00 00 00 02", 16, -3, ""},
      {"bytes after the trailer", "88 1c 03 00 00 00 00 01 ff ff ff", 16, 0, ""},
      {"no final block", "88 1c 02 00", 16, -3, ""},
      {"header only", "88 1c", 16, -3, ""},
      {"half a header", "88", 16, -3, ""},
      {"nothing", "", 16, -3, ""},
  };
  for (const auto& c : kCases) {
    const Decoded d = Decompress(Hex(c.stream), c.capacity);
    EXPECT_EQ(d.rc, c.rc) << c.name;
    // A corrupt stream must yield no bytes, even where "he" was present before the cut; only the
    // too-small row keeps its prefix, "hell".
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), c.out) << c.name;
  }
}

// The one header check, asked directly and through the decoder, and the stream's own length
// (header to trailer) the decoder reports on success: what a package's stream must span whole to
// be stored as it is.
TEST(StreamFormat, HeaderCheckAndStreamLength) {
  const struct {
    const char* name;
    const char* stream;
    bool headerAccepted;
    int rc;
    // Counts header to trailer, so "hello" gives 2 + 1 + 4 + 5 + 4 = 16, and trailing bytes are
    // left out.
    size_t streamLen;
  } kCases[] = {
      {"empty stream", "88 1c 03 00 00 00 00 01", true, 0, 8},
      {"bytes after the trailer", "88 1c 03 00 00 00 00 01 ff ff ff", true, 0, 8},
      {"stored block", "88 1c 01 05 00 fa ff 68 65 6c 6c 6f 06 2c 02 15", true, 0, 16},
      {"preset dictionary (FDICT)", "88 3b 03 00 00 00 00 01", false, -3, 0},
      {"window 2^17 (CINFO 9)", "98 18 03 00 00 00 00 01", false, -3, 0},
      {"header not a multiple of 31", "88 1d 03 00 00 00 00 01", false, -3, 0},
      {"method 7", "87 05 03 00 00 00 00 01", false, -3, 0},
      {"bad Adler-32", "88 1c 03 00 00 00 00 02", true, -3, 0},
      {"half a header", "88", false, -3, 0},
  };
  for (const auto& c : kCases) {
    const Bytes stream = Hex(c.stream);
    EXPECT_EQ(pack::StreamHeaderAccepted(stream.data(), stream.size()), c.headerAccepted) << c.name;
    Bytes out(16);
    size_t produced = out.size();
    // Starts at a value no row expects, so the 0 expected on failure shows that the decoder wrote
    // it.
    size_t streamLen = 99;
    EXPECT_EQ(
        pack::StreamDecompress(out.data(), &produced, stream.data(), stream.size(), &streamLen),
        c.rc)
        << c.name;
    EXPECT_EQ(streamLen, c.streamLen) << c.name;
  }
}

TEST(StreamFormat, StreamCutAnywhereIsCorrupt) {
  for (int level : {0, 1, 9}) {
    const Bytes data = Text(3000, 3);
    const Bytes stream = Compress(data, level);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes prefix(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
      // The destination has room for all the data, so even a cut inside the trailer, after the
      // last data byte, must count as corrupt and not as lack of room.
      EXPECT_EQ(Decompress(prefix, data.size()).rc, pack::kStreamCorrupt)
          << "level " << level << " cut at " << cut << " of " << stream.size();
    }
  }
}

TEST(StreamFormat, FlippedTrailerBitIsCorrupt) {
  const Bytes data = Text(1000, 4);
  const Bytes stream = Compress(data, 9);
  for (size_t at = stream.size() - 4; at < stream.size(); ++at) {
    // A fresh copy each pass keeps the damage to a single bit of one trailer byte.
    Bytes bad = stream;
    bad[at] ^= 0x10;
    EXPECT_EQ(Decompress(bad, data.size()).rc, pack::kStreamCorrupt) << "byte " << at;
  }
}

}  // namespace
}  // namespace codec_test
