// The piecewise decoder keeps the whole decoder's block logic (BlockCodes.h for the tables,
// the careful symbol loop of BlockDecoder.cc) and adds two refills: before a block header and
// before each symbol the input holds enough bytes for it (or everything left), and before each
// symbol the output has room for the longest match. A full output window is flushed and its
// last 64 KiB moved to the front, where matches still reach them.
#include "pack/codec/PieceInflater.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "pack/codec/Adler32.h"
#include "pack/codec/BitReader.h"
#include "pack/codec/BlockCodes.h"
#include "pack/codec/StreamCodec.h"
#include "pack/codec/StreamFormat.h"

namespace pack {
namespace {

using namespace codec;

// The longest dynamic block header (14 + 19 * 3 + 320 * 14 bits) fits well within this.
constexpr size_t kBlockHeadInput = 1024;
// One symbol with its extra bits and its distance takes at most 49 bits; a refill loads 8.
constexpr size_t kSymbolInput = 16;
// The bit buffer holds at most this many bytes from before its input position.
constexpr size_t kLoadedBehind = 8;

class PieceInput {
 public:
  PieceInput(StreamInput& source, uint8_t* buffer) : m_source(source), m_buffer(buffer) {
    bits.next = buffer;
    bits.end = buffer;
  }

  // At least `want` unread bytes at bits.next, unless the input ended first; false when it
  // failed. The bits already loaded stay valid: they are of the 8 bytes before bits.next at
  // most, which move to the front with the unread ones (AlignToByte hands them back).
  bool Ensure(size_t want) {
    size_t have = static_cast<size_t>(bits.end - bits.next);
    if (have >= want || m_ended) return !m_failed;
    const size_t behind = std::min(kLoadedBehind, static_cast<size_t>(bits.next - m_buffer));
    const uint8_t* from = bits.next - behind;
    std::memmove(m_buffer, from, behind + have);
    m_before += static_cast<uint64_t>(from - m_buffer);
    bits.next = m_buffer + behind;
    size_t filled = behind + have;
    while (filled - behind < want && !m_ended) {
      const long n = m_source.Read(m_buffer + filled, kInputPiece - filled);
      if (n <= 0) {
        m_ended = true;
        m_failed = n < 0;
      } else {
        filled += static_cast<size_t>(n);
      }
    }
    bits.end = m_buffer + filled;
    return !m_failed;
  }
  size_t Available() const { return static_cast<size_t>(bits.end - bits.next); }
  // Bytes of the stream consumed up to bits.next.
  uint64_t Consumed() const { return m_before + static_cast<uint64_t>(bits.next - m_buffer); }

  BitReader bits{nullptr, nullptr};

 private:
  StreamInput& m_source;
  uint8_t* m_buffer;
  uint64_t m_before = 0;
  bool m_ended = false;
  bool m_failed = false;
};

// The output window: [begin, next) holds the last bytes decoded, those from `flushed` on not
// yet handed to the sink.
struct PieceOutput {
  static constexpr size_t kCapacity = kWindowSize + kOutputPiece;

  size_t Room() const { return static_cast<size_t>(begin + kCapacity - next); }
  // Hands the bytes decoded since the last flush on; keeps the window's last 64 KiB.
  int Flush() {
    const size_t pending = static_cast<size_t>(next - flushed);
    if (pending > limit - produced) return kStreamBufferTooSmall;
    if (pending != 0 && !sink.Write(flushed, pending)) return kStreamWriteFailed;
    adler = Adler32(adler, flushed, pending);
    produced += pending;
    if (static_cast<size_t>(next - begin) > kWindowSize) {
      std::memmove(begin, next - kWindowSize, kWindowSize);
      next = begin + kWindowSize;
    }
    flushed = next;
    return kStreamOk;
  }

  StreamOutput& sink;
  const uint64_t limit;
  uint8_t* const begin;
  uint8_t* next = begin;
  uint8_t* flushed = begin;
  uint64_t produced = 0;
  uint32_t adler = kAdler32Initial;
};

inline unsigned ExtraValue(uint64_t saved, DecodeEntry e) {
  return static_cast<unsigned>((saved & ((uint64_t{1} << EntryBits(e)) - 1)) >> EntryCodeLength(e));
}

int DecodeSymbols(PieceInput& in, PieceOutput& out, const BlockCodes& codes) {
  BitReader& bits = in.bits;
  for (;;) {
    if (!in.Ensure(kSymbolInput)) return kStreamReadFailed;
    if (out.Room() < kMaxMatch) {
      const int rc = out.Flush();
      if (rc != kStreamOk) return rc;
    }
    bits.Refill();
    DecodeEntry e = LookupEntry<kLitlenRootBits>(codes.litlen, bits.buffer);
    uint64_t saved = bits.buffer;
    bits.Drop(EntryBits(e));
    if (bits.Overrun()) return kStreamCorrupt;
    if (e & kEntryLiteral) {
      *out.next++ = static_cast<uint8_t>(EntryValue(e));
      continue;
    }
    if (e & kEntryExceptional)
      return EntryValue(e) == kEndOfBlockValue ? kStreamOk : kStreamCorrupt;
    const unsigned length = EntryValue(e) + ExtraValue(saved, e);
    e = LookupEntry<kDistanceRootBits>(codes.distance, bits.buffer);
    saved = bits.buffer;
    bits.Drop(EntryBits(e));
    if (bits.Overrun()) return kStreamCorrupt;
    const unsigned distance = EntryValue(e) + ExtraValue(saved, e);
    if ((e & kEntryExceptional) || distance > static_cast<size_t>(out.next - out.begin)) {
      return kStreamCorrupt;
    }
    const uint8_t* src = out.next - distance;
    for (unsigned i = 0; i < length; ++i) out.next[i] = src[i];
    out.next += length;
  }
}

int CopyStored(PieceInput& in, PieceOutput& out) {
  BitReader& bits = in.bits;
  if (!bits.AlignToByte()) return kStreamCorrupt;
  if (!in.Ensure(4)) return kStreamReadFailed;
  if (in.Available() < 4) return kStreamCorrupt;
  const uint8_t* p = bits.next;
  size_t left = p[0] | (p[1] << 8);
  const size_t complement = p[2] | (p[3] << 8);
  if (left != (~complement & 0xFFFF)) return kStreamCorrupt;
  bits.next += 4;
  while (left != 0) {
    if (!in.Ensure(1)) return kStreamReadFailed;
    if (in.Available() == 0) return kStreamCorrupt;
    if (out.Room() == 0) {
      const int rc = out.Flush();
      if (rc != kStreamOk) return rc;
    }
    size_t n = left < in.Available() ? left : in.Available();
    if (n > out.Room()) n = out.Room();
    std::memcpy(out.next, bits.next, n);
    out.next += n;
    bits.next += n;
    left -= n;
  }
  return kStreamOk;
}

int DecodeBlocks(PieceInput& in, PieceOutput& out, BlockCodes& dynamicCodes) {
  BitReader& bits = in.bits;
  bool final = false;
  while (!final) {
    if (!in.Ensure(kBlockHeadInput)) return kStreamReadFailed;
    bits.Refill();
    final = bits.Take(1) != 0;
    const unsigned type = bits.Take(2);
    if (bits.Overrun()) return kStreamCorrupt;
    int rc = kStreamCorrupt;
    if (type == kBlockStored) {
      rc = CopyStored(in, out);
    } else if (type == kBlockFixed) {
      rc = DecodeSymbols(in, out, FixedBlockCodes());
    } else if (type == kBlockDynamic) {
      if (ReadDynamicBlockCodes(bits, dynamicCodes) == InflateStatus::kOk) {
        rc = DecodeSymbols(in, out, dynamicCodes);
      }
    }
    if (rc != kStreamOk) return rc;
  }
  return bits.AlignToByte() ? kStreamOk : kStreamCorrupt;
}

}  // namespace

PieceInflateResult StreamDecompressPieces(StreamInput& input, StreamOutput& output,
                                          uint64_t limit) {
  PieceInflateResult result;
  const std::unique_ptr<uint8_t[]> inBuffer(new (std::nothrow) uint8_t[kInputPiece]);
  const std::unique_ptr<uint8_t[]> outBuffer(new (std::nothrow) uint8_t[PieceOutput::kCapacity]);
  const std::unique_ptr<BlockCodes> codes(new (std::nothrow) BlockCodes);
  if (!inBuffer || !outBuffer || !codes) {
    result.code = kStreamNoMemory;
    return result;
  }
  PieceInput in(input, inBuffer.get());
  PieceOutput out{output, limit, outBuffer.get()};
  result.code = in.Ensure(kHeaderSize) ? kStreamOk : kStreamReadFailed;
  if (result.code == kStreamOk && !StreamHeaderAccepted(in.bits.next, in.Available())) {
    result.code = kStreamCorrupt;
  }
  if (result.code == kStreamOk) {
    in.bits.next += kHeaderSize;
    result.code = DecodeBlocks(in, out, *codes);
  }
  if (result.code == kStreamOk) result.code = out.Flush();
  result.produced = out.produced;
  if (result.code != kStreamOk) return result;
  if (!in.Ensure(kTrailerSize)) {
    result.code = kStreamReadFailed;
    return result;
  }
  if (in.Available() < kTrailerSize) {
    result.code = kStreamCorrupt;
    return result;
  }
  const uint8_t* t = in.bits.next;
  const uint32_t stored =
      (uint32_t{t[0]} << 24) | (uint32_t{t[1]} << 16) | (uint32_t{t[2]} << 8) | t[3];
  if (stored != out.adler) {
    result.code = kStreamCorrupt;
    return result;
  }
  in.bits.next += kTrailerSize;
  result.streamLength = in.Consumed();
  return result;
}

}  // namespace pack
