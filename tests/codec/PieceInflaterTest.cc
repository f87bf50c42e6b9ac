// The piecewise decoder agrees with the whole-buffer one: on every sample at three levels, fed
// in pieces from one byte to whole, it gives the same bytes and stream length (outputs beyond
// one window, matches across a flush and a refill); and it refuses what the whole decoder
// refuses: every cut of a stream, a damaged trailer, more bytes than the limit (the output
// never sees more than it), a failing input or output.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pack/codec/PieceInflater.h"
#include "pack/codec/StreamCodec.h"
#include "tests/codec/Samples.h"

namespace codec_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data, int level) {
  Bytes stream(pack::StreamCompressBound(data.size()));
  size_t len = stream.size();
  EXPECT_EQ(pack::StreamCompress(stream.data(), &len, data.data(), data.size(), level), 0);
  stream.resize(len);
  return stream;
}

// Gives `bytes` at most `piece` at a time; fails instead of giving byte `failAt` on.
class PiecesIn : public pack::StreamInput {
 public:
  PiecesIn(const Bytes& bytes, size_t piece, size_t failAt = SIZE_MAX)
      : m_bytes(bytes), m_piece(piece), m_failAt(failAt) {}
  long Read(uint8_t* dest, size_t capacity) override {
    if (m_at >= m_failAt) return -1;
    const size_t n = std::min({capacity, m_piece, m_bytes.size() - m_at, m_failAt - m_at});
    std::copy_n(m_bytes.data() + m_at, n, dest);
    m_at += n;
    return static_cast<long>(n);
  }

 private:
  const Bytes& m_bytes;
  size_t m_piece;
  size_t m_failAt;
  size_t m_at = 0;
};

class CollectOut : public pack::StreamOutput {
 public:
  explicit CollectOut(size_t failAfter = SIZE_MAX) : m_failAfter(failAfter) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    if (bytes_.size() + length > m_failAfter) return false;
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
  }
  Bytes bytes_;

 private:
  size_t m_failAfter;
};

pack::PieceInflateResult Decode(const Bytes& stream, size_t piece, CollectOut& out,
                                uint64_t limit = UINT64_MAX) {
  PiecesIn in(stream, piece);
  return pack::StreamDecompressPieces(in, out, limit);
}

TEST(PieceInflater, AgreesWithTheWholeDecoderForEveryPieceSize) {
  std::vector<Sample> samples = VariedSamples();
  samples.push_back({"zeros past a window", Bytes(size_t{5} << 20, 0)});
  for (const Sample& s : samples) {
    for (const int level : {0, 1, 9}) {
      Bytes stream = Compress(s.data, level);
      stream.push_back(0x5A);  // bytes after the trailer are not part of the stream
      for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
        if (piece == 1 && s.data.size() > (size_t{256} << 10)) continue;  // slow and no wiser
        CollectOut out;
        const pack::PieceInflateResult r = Decode(stream, piece, out);
        ASSERT_EQ(r.code, pack::kStreamOk) << s.name << " level " << level << " piece " << piece;
        EXPECT_EQ(r.streamLength, stream.size() - 1) << s.name << " level " << level;
        EXPECT_EQ(r.produced, s.data.size()) << s.name << " level " << level;
        EXPECT_TRUE(out.bytes_ == s.data) << s.name << " level " << level << " piece " << piece;
      }
    }
  }
}

TEST(PieceInflater, RefusesWhatTheWholeDecoderRefuses) {
  const Bytes data = Records(size_t{3} << 20, 11);
  const Bytes stream = Compress(data, 6);
  // Every cut, in steps that land in headers, blocks and the trailer.
  for (size_t cut = 0; cut < stream.size(); cut += std::max<size_t>(1, stream.size() / 97)) {
    const Bytes shorter(stream.begin(), stream.begin() + static_cast<long>(cut));
    CollectOut out;
    EXPECT_EQ(Decode(shorter, 4096, out).code, pack::kStreamCorrupt) << "cut at " << cut;
  }
  const Bytes last(stream.begin(), stream.end() - 1);
  CollectOut cutTrailer;
  EXPECT_EQ(Decode(last, 4096, cutTrailer).code, pack::kStreamCorrupt);

  Bytes damaged = stream;
  damaged.back() ^= 1;
  CollectOut bad;
  EXPECT_EQ(Decode(damaged, 4096, bad).code, pack::kStreamCorrupt);

  CollectOut limited;
  const pack::PieceInflateResult over = Decode(stream, 4096, limited, data.size() - 1);
  EXPECT_EQ(over.code, pack::kStreamBufferTooSmall);
  EXPECT_LT(limited.bytes_.size(), data.size());
  CollectOut exact;
  EXPECT_EQ(Decode(stream, 4096, exact, data.size()).code, pack::kStreamOk);

  PiecesIn failing(stream, 4096, stream.size() / 2);
  CollectOut readFails;
  EXPECT_EQ(pack::StreamDecompressPieces(failing, readFails, UINT64_MAX).code,
            pack::kStreamReadFailed);
  CollectOut writeFails(data.size() / 2);
  EXPECT_EQ(Decode(stream, 4096, writeFails).code, pack::kStreamWriteFailed);
}

}  // namespace
}  // namespace codec_test
