// Raw deflate data as RFC 1951 lays it out, with the stored stream's wider distance alphabet:
// a sequence of blocks, each starting with a final-block bit and a two-bit type. Stored blocks
// are byte-aligned LEN and NLEN (its one's complement, both little-endian 16-bit) followed by
// LEN bytes. Fixed and dynamic blocks are Huffman-coded literals, lengths and distances up to
// an end-of-block code; see BlockCodes.cc for the dynamic header and BlockDecoder.cc for the
// symbols.
#include "pack/codec/Inflater.h"

#include <cstring>

#include "pack/codec/BitReader.h"
#include "pack/codec/BlockCodes.h"
#include "pack/codec/BlockDecoder.h"
#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

InflateStatus CopyStoredBlock(BitReader& bits, InflateOutput& out) {
  if (!bits.AlignToByte()) return InflateStatus::kTruncated;
  if (bits.end - bits.next < 4) return InflateStatus::kTruncated;
  const uint8_t* p = bits.next;
  const size_t length = p[0] | (p[1] << 8);
  const size_t complement = p[2] | (p[3] << 8);
  if (length != (~complement & 0xFFFF)) return InflateStatus::kCorrupt;
  bits.next += 4;
  if (static_cast<size_t>(bits.end - bits.next) < length) return InflateStatus::kTruncated;
  const size_t room = static_cast<size_t>(out.end - out.next);
  const size_t n = length < room ? length : room;
  if (n != 0) std::memcpy(out.next, bits.next, n);
  out.next += n;
  bits.next += length;
  return n < length ? InflateStatus::kOutputFull : InflateStatus::kOk;
}

}  // namespace

InflateResult Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity) {
  BitReader bits{in, in + inSize};
  InflateOutput output{out, out, out + outCapacity};
  BlockCodes dynamicCodes;
  InflateStatus status = InflateStatus::kOk;
  bool final = false;
  while (status == InflateStatus::kOk && !final) {
    bits.Refill();
    final = bits.Take(1) != 0;
    const unsigned type = bits.Take(2);
    if (bits.Overrun()) {
      status = InflateStatus::kTruncated;
    } else if (type == kBlockStored) {
      status = CopyStoredBlock(bits, output);
    } else if (type == kBlockFixed) {
      status = DecodeBlockData(bits, output, FixedBlockCodes());
    } else if (type == kBlockDynamic) {
      status = ReadDynamicBlockCodes(bits, dynamicCodes);
      if (status == InflateStatus::kOk) status = DecodeBlockData(bits, output, dynamicCodes);
    } else {
      status = InflateStatus::kCorrupt;
    }
  }
  if (status == InflateStatus::kOk && !bits.AlignToByte()) status = InflateStatus::kTruncated;
  const size_t used = status == InflateStatus::kOk ? static_cast<size_t>(bits.next - in) : 0;
  return {status, used, static_cast<size_t>(output.next - out)};
}

}  // namespace pack::codec
