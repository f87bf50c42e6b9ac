// Compression followed by decompression gives the input back, for varied data at every level;
// a plain reference decoder agrees with ours on what the encoder wrote (including distances past
// 32 KiB); destination sizes behave: the bound always suffices, one byte less than the data
// gives the buffer error.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "pack/codec/StreamCodec.h"
#include "tests/codec/ReferenceInflater.h"
#include "tests/codec/Samples.h"
#include "tests/codec/StreamBuilder.h"

namespace codec_test {
namespace {

Bytes Compress(const Bytes& data, int level) {
  Bytes stream(pack::StreamCompressBound(data.size()));
  size_t len = stream.size();
  EXPECT_EQ(pack::StreamCompress(stream.data(), &len, data.data(), data.size(), level), 0);
  stream.resize(len);
  return stream;
}

// Decompresses into exactly the right size, into one byte less, and into half: a destination
// too small gives the buffer error with the bytes that fit written.
void ExpectRoundTrip(const Sample& s, int level) {
  const Bytes stream = Compress(s.data, level);
  Bytes out(s.data.size());
  size_t len = out.size();
  ASSERT_EQ(pack::StreamDecompress(out.data(), &len, stream.data(), stream.size()), 0)
      << s.name << " level " << level;
  EXPECT_EQ(len, s.data.size()) << s.name << " level " << level;
  EXPECT_TRUE(out == s.data) << s.name << " level " << level;
  if (!s.data.empty()) {
    len = s.data.size() - 1;
    EXPECT_EQ(pack::StreamDecompress(out.data(), &len, stream.data(), stream.size()),
              pack::kStreamBufferTooSmall)
        << s.name << " level " << level;
    EXPECT_EQ(len, s.data.size() - 1) << s.name << " level " << level;
    Bytes half(s.data.size() / 2);
    len = half.size();
    EXPECT_EQ(pack::StreamDecompress(half.data(), &len, stream.data(), stream.size()),
              pack::kStreamBufferTooSmall)
        << s.name << " level " << level;
    EXPECT_EQ(len, half.size()) << s.name << " level " << level;
    EXPECT_TRUE(std::equal(half.begin(), half.end(), s.data.begin()))
        << s.name << " level " << level;
  }
}

TEST(RoundTrip, EverySampleAtLevelsOneAndNine) {
  for (const Sample& s : VariedSamples()) {
    for (int level : {1, 9}) ExpectRoundTrip(s, level);
  }
}

TEST(RoundTrip, SmallSamplesAtEveryLevel) {
  for (const Sample& s : VariedSamples()) {
    if (s.data.size() > 100000) continue;
    for (int level = 0; level <= 9; ++level) ExpectRoundTrip(s, level);
  }
}

TEST(RoundTrip, ReferenceDecoderAgrees) {
  for (const Sample& s : VariedSamples()) {
    if (s.data.size() > 160000) continue;
    for (int level : {1, 5, 9}) {
      const auto decoded = ReferenceInflate(Compress(s.data, level));
      ASSERT_TRUE(decoded.has_value()) << s.name << " level " << level;
      EXPECT_TRUE(decoded->out == s.data) << s.name << " level " << level;
    }
  }
}

TEST(RoundTrip, RepeatFortyThousandBytesBackUsesDistanceCode30) {
  const Bytes block = RandomBytes(40000, 28);
  Bytes data = block;
  data.insert(data.end(), block.begin(), block.begin() + 2000);
  const Bytes stream = Compress(data, 9);
  const auto decoded = ReferenceInflate(stream);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->out == data);
  EXPECT_GT(decoded->distanceCodeUses[30], 0u);
  ExpectRoundTrip({"repeat", data}, 9);
}

// Incompressible data is stored; the bound covers it at every level.
TEST(CompressBound, HoldsForIncompressibleData) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{300001}}) {
    const Bytes data = RandomBytes(size, 77);
    for (int level = 0; level <= 9; ++level) {
      Bytes stream(pack::StreamCompressBound(size));
      size_t len = stream.size();
      EXPECT_EQ(pack::StreamCompress(stream.data(), &len, data.data(), size, level), 0)
          << "size " << size << " level " << level;
    }
  }
}

// The fixed-block tables are built on first use; threads racing to it all decode correctly.
TEST(Concurrency, FirstUseFromManyThreads) {
  StreamBuilder b;
  b.Bits(1, 1).Bits(1, 2);
  const Bytes text = Text(2000, 9);
  for (uint8_t c : text) b.FixedLitlen(c);
  b.FixedLitlen(256);
  const Bytes stream = b.Stream(text);
  std::vector<int> ok(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < ok.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        Bytes out(text.size());
        size_t len = out.size();
        ok[t] += pack::StreamDecompress(out.data(), &len, stream.data(), stream.size()) == 0 &&
                 out == text;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < ok.size(); ++t) EXPECT_EQ(ok[t], 20) << "thread " << t;
}

}  // namespace
}  // namespace codec_test
