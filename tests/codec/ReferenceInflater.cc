/*
 * Decodes a zlib-wrapped Deflate stream one bit at a time, with distances up to 65536, as a plain
 * second opinion for the codec tests. ReferenceInflate checks the two-byte header, then loops over
 * the blocks: stored bytes are copied, while fixed and dynamic blocks fill two Code tables that
 * decode literals and matches. All blocks append to one output, so a match may reach back into
 * earlier blocks. One Reader holds the bit position throughout, and any failed read or check ends
 * the whole run with nullopt. The checksum is compared last, over the complete output.
 */
#include "tests/codec/ReferenceInflater.h"

#include "tests/codec/StreamBuilder.h"

namespace codec_test {
namespace {

// Indexed by symbol - 257, together with the extra bit counts below: symbol 265 has base 11 and
// one extra bit, so it covers 11 and 12. Symbol 285 means 258 with no extra bits.
constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Takes bits from the lowest of each byte upwards. Its positions count from the start of the span
// it was given, which for ReferenceInflate lies two bytes into the stream.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  // The first bit read becomes the lowest of the value. A width of 0 succeeds with 0, which the
  // callers use for symbols without extra bits; false means the data ran out.
  bool Bits(unsigned n, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (bit_ >= data_.size() * 8) return false;
      value |= ((data_[bit_ / 8] >> (bit_ % 8)) & 1u) << i;
      ++bit_;
    }
    return true;
  }
  // Rounds up to a byte boundary: bit 3 goes to 8, while 16 stays. Byte() rounds down, so it names
  // the next unread byte only after this.
  void Align() { bit_ = (bit_ + 7) / 8 * 8; }
  size_t Byte() const { return bit_ / 8; }
  // Does not look at the end of the data; the caller checks the range first.
  void Skip(size_t bytes) { bit_ += bytes * 8; }

 private:
  std::span<const uint8_t> data_;
  size_t bit_ = 0;
};

// Canonical decoding: codewords of each length form a contiguous range, and the symbols of a
// length follow each other in symbol order.
struct Code {
  std::vector<uint8_t> lengths;
  unsigned count[16] = {};
  std::vector<unsigned> sorted;

  // Call once, after lengths is filled, since it adds to the counts and to sorted. Clearing
  // count[0] keeps unused symbols from being taken for codewords.
  void Prepare() {
    for (uint8_t len : lengths) ++count[len];
    count[0] = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      for (unsigned s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == len) sorted.push_back(s);
      }
    }
  }

  bool Decode(Reader& r, unsigned& symbol) const {
    unsigned code = 0;
    unsigned first = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      unsigned bit;
      if (!r.Bits(1, bit)) return false;
      code |= bit;
      // Here first is the lowest codeword of this length and index the place of its symbol in
      // sorted. code never falls below first, so the unsigned difference cannot wrap. With lengths
      // 1, 2, 2 and the bits 1, 0: at length 1, 1 - 0 is not below 1; then index is 1 and first 2,
      // and at length 2 the code 2 gives sorted[1], symbol 1.
      if (code - first < count[len]) {
        symbol = sorted[index + code - first];
        return true;
      }
      index += count[len];
      first = (first + count[len]) << 1;
      code <<= 1;
    }
    return false;
  }
};

bool ReadDynamic(Reader& r, Code& litlen, Code& distance) {
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  unsigned hlit, hdist, hclen;
  if (!r.Bits(5, hlit) || !r.Bits(5, hdist) || !r.Bits(4, hclen)) return false;
  Code precode;
  precode.lengths.assign(19, 0);
  for (unsigned i = 0; i < hclen + 4; ++i) {
    unsigned v;
    if (!r.Bits(3, v)) return false;
    precode.lengths[kOrder[i]] = static_cast<uint8_t>(v);
  }
  precode.Prepare();
  std::vector<uint8_t> lengths;
  // Both codes' lengths form one sequence, so a repeat may run from the literal/length part into
  // the distance part; it is split only afterwards.
  while (lengths.size() < hlit + 257 + hdist + 1) {
    unsigned s, extra;
    if (!precode.Decode(r, s)) return false;
    if (s < 16) {
      lengths.push_back(static_cast<uint8_t>(s));
    } else if (s == 16) {
      if (lengths.empty() || !r.Bits(2, extra)) return false;
      lengths.insert(lengths.end(), 3 + extra, lengths.back());
    } else {
      if (!r.Bits(s == 17 ? 3 : 7, extra)) return false;
      lengths.insert(lengths.end(), (s == 17 ? 3 : 11) + extra, 0);
    }
  }
  // A repeat can overshoot the declared total, which ends the loop as well, so the exact count is
  // checked here.
  if (lengths.size() != hlit + 257 + hdist + 1) return false;
  litlen.lengths.assign(lengths.begin(), lengths.begin() + hlit + 257);
  distance.lengths.assign(lengths.begin() + hlit + 257, lengths.end());
  return true;
}

}  // namespace

std::optional<ReferenceResult> ReferenceInflate(std::span<const uint8_t> stream) {
  // Six bytes are the header and the checksum alone. The method must be 8 and the first two bytes,
  // read as one big-endian number, a multiple of 31; a preset dictionary (0x20) is refused. A
  // window field of 8 is let through, which by zlib's formula 2^(8 + n) means 64 KiB.
  if (stream.size() < 6 || (stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 8 ||
      (stream[0] * 256 + stream[1]) % 31 != 0 || (stream[1] & 0x20) != 0) {
    return std::nullopt;
  }
  Reader r(stream.subspan(2));
  ReferenceResult result;
  std::vector<uint8_t>& out = result.out;
  unsigned final = 0;
  while (final == 0) {
    unsigned type;
    if (!r.Bits(1, final) || !r.Bits(2, type) || type == 3) return std::nullopt;
    ++result.blocks[type];
    if (type == 0) {
      r.Align();
      unsigned len, nlen;
      // A stored block repeats its length with all bits inverted, which tells a real one from
      // misplaced data.
      if (!r.Bits(16, len) || !r.Bits(16, nlen) || len != (~nlen & 0xFFFF)) return std::nullopt;
      // The reader starts after the two header bytes, so an index into stream needs 2 more.
      const size_t at = r.Byte() + 2;
      if (at + len > stream.size()) return std::nullopt;
      out.insert(out.end(), stream.begin() + at, stream.begin() + at + len);
      r.Skip(len);
      continue;
    }
    Code litlen, distance;
    if (type == 1) {
      for (unsigned s = 0; s < 288; ++s)
        litlen.lengths.push_back(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
      distance.lengths.assign(32, 5);
    } else if (!ReadDynamic(r, litlen, distance)) {
      return std::nullopt;
    }
    litlen.Prepare();
    distance.Prepare();
    for (;;) {
      unsigned s;
      // The fixed code gives 286 and 287 codewords, yet they stand for no length; the check also
      // keeps the table index within its 29 entries.
      if (!litlen.Decode(r, s) || s > 285) return std::nullopt;
      if (s < 256) {
        out.push_back(static_cast<uint8_t>(s));
        continue;
      }
      if (s == 256) break;
      unsigned extra, d;
      if (!r.Bits(kLengthExtra[s - 257], extra)) return std::nullopt;
      const unsigned length = kLengthBase[s - 257] + extra;
      if (!distance.Decode(r, d)) return std::nullopt;
      // Distance codes: 1-4 for codes 0-3, then two codes per doubling up to 65536.
      const unsigned extraBits = d < 4 ? 0 : d / 2 - 1;
      // Code 4 has one extra bit and starts at (2 << 1) + 1 = 5; code 31 has 14 and starts at (3
      // << 14) + 1 = 49153, reaching 65536.
      const unsigned base = d < 4 ? d + 1 : ((2u + (d & 1)) << extraBits) + 1;
      if (!r.Bits(extraBits, extra)) return std::nullopt;
      const unsigned dist = base + extra;
      if (dist > out.size()) return std::nullopt;
      ++result.distanceCodeUses[d];
      // Goes byte by byte because a match may be longer than its distance and then reads bytes it
      // has just written.
      for (unsigned i = 0; i < length; ++i) out.push_back(out[out.size() - dist]);
    }
  }
  r.Align();
  const size_t trailer = 2 + r.Byte();
  if (trailer + 4 > stream.size()) return std::nullopt;
  // The checksum is stored with its highest byte first, unlike the bit fields of the blocks.
  const uint32_t adler = uint32_t{stream[trailer]} << 24 | uint32_t{stream[trailer + 1]} << 16 |
                         uint32_t{stream[trailer + 2]} << 8 | stream[trailer + 3];
  if (adler != ReferenceAdler32(out)) return std::nullopt;
  return result;
}

}  // namespace codec_test
