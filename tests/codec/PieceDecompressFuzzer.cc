// Decodes arbitrary bytes with the piecewise decoder, fed in pieces of a size the first input
// byte chooses, and with the whole-buffer decoder: both must accept exactly the same streams,
// with the same bytes and stream length, and the piecewise one never hands on more than its
// limit (the second byte's choice).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pack/codec/PieceInflater.h"
#include "pack/codec/StreamCodec.h"

namespace {

class PiecesIn : public pack::StreamInput {
 public:
  PiecesIn(const std::vector<uint8_t>& bytes, size_t piece) : m_bytes(bytes), m_piece(piece) {}
  long Read(uint8_t* dest, size_t capacity) override {
    const size_t n = std::min({capacity, m_piece, m_bytes.size() - m_at});
    if (n != 0) std::memcpy(dest, m_bytes.data() + m_at, n);
    m_at += n;
    return static_cast<long>(n);
  }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_piece;
  size_t m_at = 0;
};

class CollectOut : public pack::StreamOutput {
 public:
  bool Write(const uint8_t* bytes, size_t length) override {
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = size_t{data[0]} + 1;
  const size_t limit = (size_t{data[1]} << 12) & 0xFFFFF;
  const std::vector<uint8_t> stream(data + 2, data + size);
  PiecesIn in(stream, piece);
  CollectOut out;
  const pack::PieceInflateResult r = pack::StreamDecompressPieces(in, out, limit);
  if (out.bytes_.size() > limit || r.produced != out.bytes_.size()) std::abort();

  std::vector<uint8_t> whole(limit);
  size_t len = limit;
  size_t streamLen = 0;
  const int rc =
      pack::StreamDecompress(whole.data(), &len, stream.data(), stream.size(), &streamLen);
  if ((rc == pack::kStreamOk) != (r.code == pack::kStreamOk)) std::abort();
  if (rc == pack::kStreamOk) {
    if (len != out.bytes_.size() || streamLen != r.streamLength) std::abort();
    if (len != 0 && std::memcmp(whole.data(), out.bytes_.data(), len) != 0) std::abort();
  } else if (r.code != pack::kStreamCorrupt && r.code != pack::kStreamBufferTooSmall) {
    std::abort();
  }
  return 0;
}
