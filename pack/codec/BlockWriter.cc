/*
 * Turns a block's items into deflate bits in the form that costs least. MakeDynamicHeader()
 * derives code lengths from the frequencies, and DataBits() and StoredBits() price the candidates
 * before WriteBlock() emits anything. For a coded block, MakeCodeSet() prepares codewords that
 * WriteSymbols() looks up item by item. BlockBits() does the pricing without writing. Frequencies
 * and items must describe the same symbols, because sizes come from the former and output from the
 * latter.
 */
#include "pack/codec/BlockWriter.h"

#include <algorithm>
#include <array>

#include "pack/codec/HuffmanCode.h"
#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

// Only the last three symbols, the run codes, carry extra bits: the low bits of the run length
// they stand for.
constexpr unsigned kPrecodeExtraBits[kNumPrecodeSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 2, 3, 7};

// Packed code: codeword (with any extra bits already appended) in the low 24 bits, total bit
// count in the high 8.
using PackedCode = uint32_t;
// `bits` must stay below 2^24 or it would spill into the count. A 3-bit codeword 5 packs to
// 0x03000005.
constexpr PackedCode Pack(uint32_t bits, unsigned count) {
  return bits | (count << 24);
}

// One Huffman code set: codewords ready to write for every literal/length value and distance
// symbol.
struct CodeSet {
  PackedCode literal[kNumLitlenSymbols];         // literals and end of block
  PackedCode length[kMaxMatch - kMinMatch + 1];  // length symbol and its extra bits
  PackedCode distance[kNumDistanceSymbols];      // distance symbol only
};

// Symbols with length 0 get a bit count of 0 and would write nothing, so a symbol that occurs in
// the block must have a nonzero length here.
void MakeCodeSet(const uint8_t* litlenLengths, const uint8_t* distanceLengths, CodeSet& set) {
  uint16_t litlenCodes[kNumLitlenSymbols];
  uint16_t distanceCodes[kNumDistanceSymbols];
  AssignCodewords(litlenLengths, kNumLitlenSymbols, litlenCodes);
  AssignCodewords(distanceLengths, kNumDistanceSymbols, distanceCodes);
  for (unsigned s = 0; s < kNumLitlenSymbols; ++s) {
    set.literal[s] = Pack(litlenCodes[s], litlenLengths[s]);
  }
  for (unsigned len = kMinMatch; len <= kMaxMatch; ++len) {
    const unsigned index = kLengthSymbolIndex[len - kMinMatch];
    const unsigned symbol = kFirstLengthSymbol + index;
    // Length 12 falls under symbol 265, which starts at 11 and has one extra bit. With a 7-bit
    // codeword the extra value 1 lands in bit 7, and the packed count is 8.
    const unsigned extra = len - kLengthBase[index];
    set.length[len - kMinMatch] = Pack(litlenCodes[symbol] | (extra << litlenLengths[symbol]),
                                       litlenLengths[symbol] + kLengthExtraBits[index]);
  }
  for (unsigned s = 0; s < kNumDistanceSymbols; ++s) {
    set.distance[s] = Pack(distanceCodes[s], distanceLengths[s]);
  }
}

// Literal/length and distance code lengths of a dynamic block and its header, run-length coded
// with the precode.
struct DynamicHeader {
  uint8_t litlenLengths[kNumLitlenSymbols] = {};
  uint8_t distanceLengths[kNumDistanceSymbols] = {};
  unsigned numLitlen = 0;
  unsigned numDistance = 0;
  // Sized for the worst case of one token per code length; runs only make it shorter.
  uint8_t tokens[kNumLitlenSymbols + kNumDistanceSymbols];
  uint8_t tokenExtra[kNumLitlenSymbols + kNumDistanceSymbols];
  unsigned numTokens = 0;
  uint8_t precodeLengths[kNumPrecodeSymbols];
  uint16_t precodeCodes[kNumPrecodeSymbols];
  unsigned numPrecode = 0;
  uint64_t bits = 0;  // header size after the three block-type bits
};

void AddToken(DynamicHeader& h, unsigned symbol, unsigned extra) {
  h.tokens[h.numTokens] = static_cast<uint8_t>(symbol);
  h.tokenExtra[h.numTokens] = static_cast<uint8_t>(extra);
  ++h.numTokens;
}

// Expects a freshly constructed `h`: tokens are appended from numTokens, and the lengths of
// symbols past the usable ones are left at their initial zero.
void MakeDynamicHeader(const BlockSymbols& symbols, DynamicHeader& h) {
  uint32_t litlenFrequency[kNumLitlenSymbols];
  std::copy(symbols.litlenFrequency, symbols.litlenFrequency + kNumLitlenSymbols, litlenFrequency);
  // The parser's counts leave out the end-of-block symbol, which every block sends once. Without
  // this it could end up with no codeword.
  litlenFrequency[kEndOfBlock] = 1;
  BuildCodeLengths(litlenFrequency, kNumUsableLitlenSymbols, kMaxCodeLength, h.litlenLengths);
  BuildCodeLengths(symbols.distanceFrequency, kNumDistanceSymbols, kMaxCodeLength,
                   h.distanceLengths);
  h.numLitlen = kNumUsableLitlenSymbols;
  while (h.numLitlen > kMinLitlenCodes && h.litlenLengths[h.numLitlen - 1] == 0) --h.numLitlen;
  // Trailing unused symbols are not sent, but the format has a minimum count, which the header
  // fields are stored relative to.
  h.numDistance = kNumDistanceSymbols;
  while (h.numDistance > kMinDistanceCodes && h.distanceLengths[h.numDistance - 1] == 0) {
    --h.numDistance;
  }

  // Both length lists form one sequence, so a run may cross from the literal/length codes into the
  // distance codes.
  uint8_t all[kNumLitlenSymbols + kNumDistanceSymbols];
  std::copy(h.litlenLengths, h.litlenLengths + h.numLitlen, all);
  std::copy(h.distanceLengths, h.distanceLengths + h.numDistance, all + h.numLitlen);
  const unsigned total = h.numLitlen + h.numDistance;
  for (unsigned i = 0; i < total;) {
    const unsigned value = all[i];
    unsigned run = 1;
    while (i + run < total && all[i + run] == value) ++run;
    i += run;
    // A run of 140 zeros becomes one long token for 138 (extra value 127), and the 2 left over are
    // sent singly below.
    if (value == 0) {
      for (; run >= 11; run -= std::min(run, 138u))
        AddToken(h, kPrecodeLongZeros, std::min(run, 138u) - 11);
      if (run >= 3) {
        AddToken(h, kPrecodeZeros, run - 3);
        run = 0;
      }
    } else {
      // The repeat token copies the previous length, so the value itself has to go first. A run of
      // 9 becomes the value, a repeat of 6 and two single values.
      AddToken(h, value, 0);
      --run;
      for (; run >= 3; run -= std::min(run, 6u)) AddToken(h, kPrecodeRepeat, std::min(run, 6u) - 3);
    }
    for (; run > 0; --run) AddToken(h, value, 0);
  }

  uint32_t precodeFrequency[kNumPrecodeSymbols] = {};
  for (unsigned t = 0; t < h.numTokens; ++t) ++precodeFrequency[h.tokens[t]];
  BuildCodeLengths(precodeFrequency, kNumPrecodeSymbols, kMaxPrecodeLength, h.precodeLengths);
  AssignCodewords(h.precodeLengths, kNumPrecodeSymbols, h.precodeCodes);
  h.numPrecode = kNumPrecodeSymbols;
  // Precode lengths are sent in kPrecodeOrder, so trailing zeros are trimmed in that order, not by
  // symbol number.
  while (h.numPrecode > kMinPrecodeCodes &&
         h.precodeLengths[kPrecodeOrder[h.numPrecode - 1]] == 0) {
    --h.numPrecode;
  }

  h.bits = kHlitBits + kHdistBits + kHclenBits + kPrecodeLengthBits * h.numPrecode;
  for (unsigned s = 0; s < kNumPrecodeSymbols; ++s) {
    h.bits += uint64_t{precodeFrequency[s]} * (h.precodeLengths[s] + kPrecodeExtraBits[s]);
  }
}

// Bits of the block's symbols (end of block included) under the given code lengths.
uint64_t DataBits(const BlockSymbols& symbols, const uint8_t* litlenLengths,
                  const uint8_t* distanceLengths) {
  // Added once by hand, as the loops below skip the end-of-block symbol.
  uint64_t bits = litlenLengths[kEndOfBlock];
  for (unsigned s = 0; s < kEndOfBlock; ++s)
    bits += uint64_t{symbols.litlenFrequency[s]} * litlenLengths[s];
  for (unsigned i = 0; i < kNumLengthSymbols; ++i) {
    const unsigned s = kFirstLengthSymbol + i;
    bits += uint64_t{symbols.litlenFrequency[s]} * (litlenLengths[s] + kLengthExtraBits[i]);
  }
  for (unsigned s = 0; s < kNumDistanceSymbols; ++s) {
    bits += uint64_t{symbols.distanceFrequency[s]} * (distanceLengths[s] + kDistanceExtraBits[s]);
  }
  return bits;
}

// Bits that stored blocks take when `pendingBits` bits already sit in the current byte, their
// headers and padding included. With 5 pending and 10 raw bytes, the header ends at bit 8, the
// length fields at 40 and the data at 120, giving 115. Empty input still counts one empty block,
// as WriteStoredBlocks() writes one.
uint64_t StoredBits(unsigned pendingBits, size_t rawSize) {
  uint64_t position = pendingBits;
  size_t left = rawSize;
  do {
    const size_t chunk = std::min(left, kMaxStoredLength);
    position = ((position + 3 + 7) & ~uint64_t{7}) + 32 + 8 * uint64_t{chunk};
    left -= chunk;
  } while (left > 0);
  return position - pendingBits;
}

// The order is fixed by the format: three counts, the precode lengths, then the tokens coded with
// that precode.
void WriteHeader(BitWriter& w, const DynamicHeader& h) {
  w.Put(h.numLitlen - kMinLitlenCodes, kHlitBits);
  w.Put(h.numDistance - kMinDistanceCodes, kHdistBits);
  w.Put(h.numPrecode - kMinPrecodeCodes, kHclenBits);
  w.Flush();
  for (unsigned i = 0; i < h.numPrecode; ++i) {
    w.Put(h.precodeLengths[kPrecodeOrder[i]], kPrecodeLengthBits);
    w.Flush();
  }
  for (unsigned t = 0; t < h.numTokens; ++t) {
    const unsigned s = h.tokens[t];
    w.Put(h.precodeCodes[s], h.precodeLengths[s]);
    // Plain lengths have no extra bits, so this puts zero bits for them.
    w.Put(h.tokenExtra[t], kPrecodeExtraBits[s]);
    w.Flush();
  }
}

void WriteSymbols(BitWriter& out, const BlockSymbols& symbols, const CodeSet& codes) {
  // Works on a copy of the writer; `out` learns the new position only from the assignment at the
  // end, so leaving early would lose what was written.
  BitWriter w = out;
  const uint32_t* items = symbols.items;
  for (size_t i = 0; i < symbols.count; ++i) {
    const uint32_t item = items[i];
    if (item < 256) {
      const PackedCode c = codes.literal[item];
      w.Put(c & 0xFFFFFF, c >> 24);
    } else {
      const PackedCode c = codes.length[item & 0xFF];
      w.Put(c & 0xFFFFFF, c >> 24);
      const uint32_t distance = item >> 8;
      const unsigned s = DistanceSymbol(distance);
      const PackedCode d = codes.distance[s];
      const unsigned codeBits = d >> 24;
      // Distance extra bits are too many to tabulate per value, so they are joined here. Distance
      // 100 has symbol 13 with base 97; the extra value 3 goes above the codeword.
      w.Put((d & 0xFFFFFF) | ((distance - kDistanceBase[s]) << codeBits),
            codeBits + kDistanceExtraBits[s]);
    }
    w.Flush();
  }
  const PackedCode eob = codes.literal[kEndOfBlock];
  w.Put(eob & 0xFFFFFF, eob >> 24);
  w.Flush();
  out = w;
}

uint64_t FixedBits(const BlockSymbols& symbols) {
  static constexpr uint8_t kFixedDistanceLengths[kNumDistanceSymbols] = {
      5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
      5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  static constexpr auto kFixedLitlenLengths = [] {
    std::array<uint8_t, kNumLitlenSymbols> t{};
    for (unsigned s = 0; s < kNumLitlenSymbols; ++s) t[s] = FixedLitlenLength(s);
    return t;
  }();
  return DataBits(symbols, kFixedLitlenLengths.data(), kFixedDistanceLengths);
}

// Built once on first use, with thread-safe static initialisation. Codewords are assigned over the
// whole alphabet, even symbols no block uses, because canonical codewords depend on how many
// shorter ones precede them.
const CodeSet& FixedCodeSet() {
  static const CodeSet set = [] {
    uint8_t litlen[kNumLitlenSymbols];
    for (unsigned s = 0; s < kNumLitlenSymbols; ++s) litlen[s] = FixedLitlenLength(s);
    uint8_t distance[kNumDistanceSymbols];
    std::fill(distance, distance + kNumDistanceSymbols, kFixedDistanceLength);
    CodeSet s;
    MakeCodeSet(litlen, distance, s);
    return s;
  }();
  return set;
}

}  // namespace

void WriteStoredBlocks(BitWriter& out, const uint8_t* raw, size_t rawSize, bool final) {
  size_t left = rawSize;
  // Runs at least once, so empty input still yields a valid block and the final mark is not lost.
  // 70000 bytes become blocks of 65535 and 4465, and only the second can be final.
  do {
    const size_t chunk = std::min(left, kMaxStoredLength);
    left -= chunk;
    out.Put((final && left == 0) ? 1 : 0, 1);
    out.Put(kBlockStored, 2);
    out.AlignToByte();
    // The length goes in the low 16 bits and its complement above: 5 gives 0xFFFA0005.
    out.Put(chunk | ((~chunk & 0xFFFF) << 16), 32);
    // The length fields must leave the bit buffer before raw bytes are appended behind them.
    out.Flush();
    out.PutBytes(raw, chunk);
    raw += chunk;
  } while (left > 0);
}

void WriteBlock(BitWriter& out, const BlockSymbols& symbols, const uint8_t* raw, size_t rawSize,
                bool final) {
  DynamicHeader header;
  MakeDynamicHeader(symbols, header);
  const uint64_t dynamicBits =
      header.bits + DataBits(symbols, header.litlenLengths, header.distanceLengths);
  const uint64_t fixedBits = FixedBits(symbols);
  // The other two sizes leave out the three block-type bits, so they are taken off here to compare
  // like with like.
  const uint64_t storedBits = StoredBits(out.PendingBits(), rawSize) - 3;

  // Must come before any bit is put, since WriteStoredBlocks() writes its own block headers. Ties
  // go to stored, then to fixed.
  if (storedBits <= fixedBits && storedBits <= dynamicBits) {
    WriteStoredBlocks(out, raw, rawSize, final);
    return;
  }
  out.Put(final ? 1 : 0, 1);
  if (fixedBits <= dynamicBits) {
    out.Put(kBlockFixed, 2);
    WriteSymbols(out, symbols, FixedCodeSet());
    return;
  }
  out.Put(kBlockDynamic, 2);
  WriteHeader(out, header);
  CodeSet codes;
  MakeCodeSet(header.litlenLengths, header.distanceLengths, codes);
  WriteSymbols(out, symbols, codes);
}

uint64_t BlockBits(const BlockSymbols& symbols, size_t rawSize) {
  DynamicHeader header;
  MakeDynamicHeader(symbols, header);
  const uint64_t dynamicBits =
      header.bits + DataBits(symbols, header.litlenLengths, header.distanceLengths);
  const uint64_t storedBits = StoredBits(7, rawSize);
  // The shared three bits are added back once, after the smallest body is picked.
  return 3 + std::min({dynamicBits, FixedBits(symbols), storedBits - 3});
}

}  // namespace pack::codec
