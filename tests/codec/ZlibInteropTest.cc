// Interoperability with zlib, an independent implementation of the same formats: streams it
// makes (32 KiB window and smaller) decode, and our deflate data for inputs of at most 32 KiB,
// which needs no distance past 32768, decodes with its raw inflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pack/codec/StreamCodec.h"
#include "tests/codec/Samples.h"
#include "tests/codec/StreamBuilder.h"

namespace codec_test {
namespace {

Bytes ZlibCompress(const Bytes& data, int level, int windowBits) {
  z_stream z{};
  // A positive windowBits asks zlib for its own header and Adler-32 trailer around the deflate
  // data. The 8 is zlib's memory level, not a window size.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Must follow deflateInit2, since the bound depends on the chosen settings. With this much room
  // a single Z_FINISH call can reach Z_STREAM_END.
  Bytes out(deflateBound(&z, data.size()));
  // zlib declares next_in without const by default but does not write through it.
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Carries zlib's own error text beside the code, so a failed expectation can print the reason; the
// text is empty when zlib gives none.
struct RawInflateResult {
  int rc;
  std::string message;
  Bytes out;
};

// Inflates raw deflate data (no header or trailer) with zlib.
RawInflateResult ZlibRawInflate(const uint8_t* data, size_t size, size_t capacity) {
  z_stream z{};
  // Negative window bits select raw deflate with a 2^15 window, so zlib neither expects a header
  // nor checks a trailer.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(capacity);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // All input and output space is given at once, so any result but Z_STREAM_END means that the
  // data was bad, cut short or too long for the capacity.
  const int rc = inflate(&z, Z_FINISH);
  RawInflateResult r{rc, z.msg != nullptr ? z.msg : "", {}};
  // Keeps only the bytes produced, also after an error.
  out.resize(z.total_out);
  r.out = out;
  inflateEnd(&z);
  return r;
}

Bytes OurCompress(const Bytes& data, int level) {
  Bytes out(pack::StreamCompressBound(data.size()));
  size_t len = out.size();
  EXPECT_EQ(pack::StreamCompress(out.data(), &len, data.data(), data.size(), level), 0);
  out.resize(len);
  return out;
}

// Apart from the empty one, the samples are larger than 32 KiB, so they outgrow every window used
// below.
std::vector<Sample> InteropSamples() {
  return {{"text", Text(200000, 21)},
          {"records", Records(100000, 22)},
          {"random", RandomBytes(50000, 23)},
          {"zeros", Bytes(70000)},
          {"empty", {}}};
}

TEST(ZlibInterop, ZlibStreamsDecode) {
  for (const Sample& s : InteropSamples()) {
    for (int level : {1, 6, 9}) {
      // Windows of 512, 4096 and 32768 bytes, each announced in the header zlib writes.
      for (int windowBits : {9, 12, 15}) {
        const Bytes stream = ZlibCompress(s.data, level, windowBits);
        Bytes out(s.data.size());
        size_t len = out.size();
        EXPECT_EQ(pack::StreamDecompress(out.data(), &len, stream.data(), stream.size()), 0)
            << s.name << " level " << level << " window bits " << windowBits;
        EXPECT_TRUE(out == s.data) << s.name << " level " << level << " window bits " << windowBits;
      }
    }
  }
}

// With at most 32768 bytes of input, a match can reach back 32767 at the most, which zlib's window
// covers.
TEST(ZlibInterop, OurDeflateDataUpTo32KiBDecodesWithZlib) {
  const Sample samples[] = {{"text", Text(32768, 24)},
                            {"records", Records(30000, 25)},
                            {"random", RandomBytes(20000, 26)},
                            {"zeros", Bytes(32768)},
                            {"short", Text(10, 27)},
                            {"empty", {}}};
  for (const Sample& s : samples) {
    for (int level = 0; level <= 9; ++level) {
      const Bytes stream = OurCompress(s.data, level);
      const RawInflateResult r =
          ZlibRawInflate(stream.data() + 2, stream.size() - 6, s.data.size() + 1);
      EXPECT_EQ(r.rc, Z_STREAM_END) << s.name << " level " << level << ": " << r.message;
      EXPECT_TRUE(r.out == s.data) << s.name << " level " << level;
      // Ties the tests' own checksum, which StreamBuilder puts in its trailers, to zlib's; both
      // give 1 for empty data.
      EXPECT_EQ(ReferenceAdler32(s.data),
                adler32(1, s.data.data(), static_cast<uInt>(s.data.size())));
    }
  }
}

}  // namespace
}  // namespace codec_test
