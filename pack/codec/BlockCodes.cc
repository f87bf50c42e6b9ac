#include "pack/codec/BlockCodes.h"

#include <array>
#include <cstring>

#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

// Literal/length symbols carry their extra bits, so the table entry consumes them too.
constexpr std::array<DecodeEntry, kNumLitlenSymbols> MakeLitlenTemplates() {
  std::array<DecodeEntry, kNumLitlenSymbols> t{};
  for (unsigned s = 0; s < 256; ++s) t[s] = SymbolEntry(s, kEntryLiteral, 0);
  t[kEndOfBlock] = SymbolEntry(kEndOfBlockValue, kEntryExceptional, 0);
  for (unsigned i = 0; i < kNumLengthSymbols; ++i) {
    t[kFirstLengthSymbol + i] = SymbolEntry(kLengthBase[i], 0, kLengthExtraBits[i]);
  }
  for (unsigned s = kNumUsableLitlenSymbols; s < kNumLitlenSymbols; ++s) {
    t[s] = SymbolEntry(kInvalidValue, kEntryExceptional, 0);
  }
  return t;
}

constexpr std::array<DecodeEntry, kNumDistanceSymbols> MakeDistanceTemplates() {
  std::array<DecodeEntry, kNumDistanceSymbols> t{};
  for (unsigned i = 0; i < kNumDistanceSymbols; ++i) {
    t[i] = SymbolEntry(kDistanceBase[i], 0, kDistanceExtraBits[i]);
  }
  return t;
}

// Precode entries mark "repeat the previous length" and "repeat zero" with two bits that no
// precode entry uses otherwise; their value is the repeat count base.
constexpr DecodeEntry kRepeatPrevious = 0x8000;
constexpr DecodeEntry kRepeatZero = 0x4000;

constexpr std::array<DecodeEntry, kNumPrecodeSymbols> MakePrecodeTemplates() {
  std::array<DecodeEntry, kNumPrecodeSymbols> t{};
  for (unsigned s = 0; s < kPrecodeRepeat; ++s) t[s] = SymbolEntry(s, 0, 0);
  t[kPrecodeRepeat] = SymbolEntry(3, kRepeatPrevious, 2);  // 3-6 times
  t[kPrecodeZeros] = SymbolEntry(3, kRepeatZero, 3);       // 3-10 times
  t[kPrecodeLongZeros] = SymbolEntry(11, kRepeatZero, 7);  // 11-138 times
  return t;
}

constexpr auto kLitlenTemplates = MakeLitlenTemplates();
constexpr auto kDistanceTemplates = MakeDistanceTemplates();
constexpr auto kPrecodeTemplates = MakePrecodeTemplates();

BlockCodes MakeFixedCodes() {
  uint8_t litlen[kNumLitlenSymbols];
  for (unsigned s = 0; s < kNumLitlenSymbols; ++s) litlen[s] = FixedLitlenLength(s);
  uint8_t distance[kNumDistanceSymbols];
  for (auto& d : distance) d = kFixedDistanceLength;
  BlockCodes codes;
  BuildDecodeTable(codes.litlen, kLitlenTableSize, kLitlenRootBits, litlen, kLitlenTemplates.data(),
                   kNumLitlenSymbols, false);
  BuildDecodeTable(codes.distance, kDistanceTableSize, kDistanceRootBits, distance,
                   kDistanceTemplates.data(), kNumDistanceSymbols, false);
  return codes;
}

}  // namespace

const BlockCodes& FixedBlockCodes() {
  static const BlockCodes codes = MakeFixedCodes();
  return codes;
}

InflateStatus ReadDynamicBlockCodes(BitReader& bits, BlockCodes& codes) {
  bits.Refill();
  const unsigned numLitlen = bits.Take(kHlitBits) + kMinLitlenCodes;
  const unsigned numDistance = bits.Take(kHdistBits) + kMinDistanceCodes;
  const unsigned numPrecode = bits.Take(kHclenBits) + kMinPrecodeCodes;

  uint8_t precodeLengths[kNumPrecodeSymbols] = {};
  for (unsigned i = 0; i < numPrecode; ++i) {
    if (i % 14 == 0) bits.Refill();  // 14 lengths of 3 bits fit in one refill
    precodeLengths[kPrecodeOrder[i]] = static_cast<uint8_t>(bits.Take(kPrecodeLengthBits));
  }
  if (bits.Overrun()) return InflateStatus::kTruncated;
  DecodeEntry precode[kPrecodeTableSize];
  if (!BuildDecodeTable(precode, kPrecodeTableSize, kPrecodeRootBits, precodeLengths,
                        kPrecodeTemplates.data(), kNumPrecodeSymbols, false)) {
    return InflateStatus::kCorrupt;
  }

  // Literal/length and distance lengths form one sequence; a repeat may cross between them. A
  // local copy of the reader stays in registers while the lengths are stored; each refill
  // serves four precode symbols with their extra bits (14 bits at most each). Past the end of
  // the input the loop still ends (every symbol adds a length); the overrun is checked after.
  uint8_t lengths[kNumLitlenSymbols + kNumDistanceSymbols];
  const unsigned total = numLitlen + numDistance;
  BitReader r = bits;
  unsigned n = 0;
  while (n < total) {
    r.Refill();
    for (unsigned k = 0; k < 4 && n < total; ++k) {
      const uint64_t saved = r.buffer;
      const DecodeEntry e = precode[r.Peek(kPrecodeRootBits)];  // no subtables: 7-bit codes
      r.Drop(EntryBits(e));
      const unsigned value = EntryValue(e);
      if ((e & (kRepeatPrevious | kRepeatZero)) == 0) {
        lengths[n++] = static_cast<uint8_t>(value);
        continue;
      }
      const unsigned extra = static_cast<unsigned>((saved & ((uint64_t{1} << EntryBits(e)) - 1)) >>
                                                   EntryCodeLength(e));
      const unsigned run = value + extra;
      if (run > total - n) return InflateStatus::kCorrupt;
      uint8_t fill = 0;
      if (e & kRepeatPrevious) {
        if (n == 0) return InflateStatus::kCorrupt;
        fill = lengths[n - 1];
      }
      std::memset(lengths + n, fill, run);
      n += run;
    }
  }
  if (r.Overrun()) return InflateStatus::kTruncated;
  bits = r;
  if (lengths[kEndOfBlock] == 0) return InflateStatus::kCorrupt;

  if (!BuildDecodeTable(codes.litlen, kLitlenTableSize, kLitlenRootBits, lengths,
                        kLitlenTemplates.data(), numLitlen, true) ||
      !BuildDecodeTable(codes.distance, kDistanceTableSize, kDistanceRootBits, lengths + numLitlen,
                        kDistanceTemplates.data(), numDistance, true)) {
    return InflateStatus::kCorrupt;
  }
  return InflateStatus::kOk;
}

}  // namespace pack::codec
