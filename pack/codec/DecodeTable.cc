#include "pack/codec/DecodeTable.h"

#include <array>
#include <cstring>

#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

// Deflate sends codewords most significant bit first inside a least-significant-first stream,
// so tables are indexed by the reversed codeword.
constexpr auto kReversedByte = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
    t[b] = static_cast<uint8_t>(r);
  }
  return t;
}();

inline unsigned ReverseBits(unsigned code, unsigned length) {
  const unsigned reversed16 =
      (unsigned{kReversedByte[code & 0xFF]} << 8) | kReversedByte[code >> 8];
  return reversed16 >> (16 - length);
}

}  // namespace

bool BuildDecodeTable(DecodeEntry* table, size_t tableSize, unsigned rootBits,
                      const uint8_t* lengths, const DecodeEntry* templates, unsigned numSymbols,
                      bool allowSparse) {
  const size_t rootSize = size_t{1} << rootBits;
  if (rootSize > tableSize || numSymbols > kNumLitlenSymbols) return false;

  // Lengths are counted, and symbols sorted by length, in four lanes, each a quarter of the
  // symbols: runs of symbols with one length are common, and a single counter would make every
  // step wait for the previous one.
  const unsigned quarter = (numSymbols + 3) / 4;
  uint8_t padded[kNumLitlenSymbols + 4];
  std::memcpy(padded, lengths, numSymbols);
  std::memset(padded + numSymbols, 0, 4 * quarter - numSymbols);
  const uint8_t* const l0 = padded;
  const uint8_t* const l1 = l0 + quarter;
  const uint8_t* const l2 = l1 + quarter;
  const uint8_t* const l3 = l2 + quarter;
  unsigned c0[kMaxCodeLength + 1] = {}, c1[kMaxCodeLength + 1] = {};
  unsigned c2[kMaxCodeLength + 1] = {}, c3[kMaxCodeLength + 1] = {};
  unsigned all = 0;
  for (unsigned i = 0; i < quarter; ++i) {
    all |= l0[i] | l1[i] | l2[i] | l3[i];
    ++c0[l0[i] & 15];
    ++c1[l1[i] & 15];
    ++c2[l2[i] & 15];
    ++c3[l3[i] & 15];
  }
  if (all > kMaxCodeLength) return false;
  unsigned count[kMaxCodeLength + 1];
  for (unsigned len = 0; len <= kMaxCodeLength; ++len)
    count[len] = c0[len] + c1[len] + c2[len] + c3[len];
  count[0] = 0;

  // Kraft sum: `left` is the number of unused codewords at the current length.
  int left = 1;
  unsigned used = 0;
  unsigned maxLength = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
    used += count[len];
    if (count[len] != 0) maxLength = len;
  }
  if (left > 0) {
    const bool sparse = used == 0 || (used == 1 && count[1] == 1);
    if (!allowSparse || !sparse) return false;
    for (size_t i = 0; i < rootSize; ++i) {
      table[i] = SymbolEntry(kInvalidValue, kEntryExceptional, 0) + 1;
    }
    if (used == 0) return true;
  }

  // Symbols sorted by code length, then by value: the canonical order. Each lane writes its
  // symbols of a length after those of the lanes before it; unused symbols go to scratch slots.
  unsigned o0[kMaxCodeLength + 1], o1[kMaxCodeLength + 1];
  unsigned o2[kMaxCodeLength + 1], o3[kMaxCodeLength + 1];
  unsigned offset = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    o0[len] = offset;
    o1[len] = o0[len] + c0[len];
    o2[len] = o1[len] + c1[len];
    o3[len] = o2[len] + c2[len];
    offset = o3[len] + c3[len];
  }
  o0[0] = used;
  o1[0] = used + quarter;
  o2[0] = used + 2 * quarter;
  o3[0] = used + 3 * quarter;
  uint16_t sorted[2 * kNumLitlenSymbols + 4];
  for (unsigned i = 0; i < quarter; ++i) {
    sorted[o0[l0[i] & 15]++] = static_cast<uint16_t>(i);
    sorted[o1[l1[i] & 15]++] = static_cast<uint16_t>(quarter + i);
    sorted[o2[l2[i] & 15]++] = static_cast<uint16_t>(2 * quarter + i);
    sorted[o3[l3[i] & 15]++] = static_cast<uint16_t>(3 * quarter + i);
  }

  // Codewords up to the root length: each is written once into a table of 2^len entries, and
  // the table is doubled (its first half copied onto the second) before the next length, which
  // replicates every shorter codeword to all indexes sharing its bits. A sparse code has its
  // one codeword written across the prefilled table instead.
  unsigned code = 0;
  unsigned index = 0;
  const unsigned shortMax = maxLength < rootBits ? maxLength : rootBits;
  size_t filled = 2;
  for (unsigned len = 1; len <= shortMax; ++len, code <<= 1) {
    if (len > 1 && left == 0) {
      std::memcpy(table + filled, table, filled * sizeof(DecodeEntry));
      filled *= 2;
    }
    for (unsigned i = 0; i < count[len]; ++i, ++code) {
      const unsigned symbol = sorted[index++];
      const DecodeEntry entry = templates[symbol] + len + (len << 8);
      const size_t reversed = ReverseBits(code, len);
      if (left == 0) {
        table[reversed] = entry;
      } else {
        for (size_t r = reversed; r < rootSize; r += size_t{1} << len) table[r] = entry;
      }
    }
  }
  if (left == 0) {
    for (unsigned len = shortMax + 1; len <= rootBits; ++len) {
      std::memcpy(table + filled, table, filled * sizeof(DecodeEntry));
      filled *= 2;
    }
  }

  // Longer codewords: one subtable per root prefix, linked from the root entry.
  unsigned remaining[kMaxCodeLength + 1];
  for (unsigned len = 0; len <= kMaxCodeLength; ++len) remaining[len] = count[len];
  size_t nextSubtable = rootSize;
  size_t subStart = 0;
  unsigned subBits = 0;
  unsigned subPrefix = ~0u;
  for (unsigned len = rootBits + 1; len <= maxLength; ++len, code <<= 1) {
    for (unsigned i = 0; i < count[len]; ++i, ++code) {
      const unsigned symbol = sorted[index++];
      const unsigned reversed = ReverseBits(code, len);
      const unsigned prefix = reversed & static_cast<unsigned>(rootSize - 1);
      if (prefix != subPrefix) {
        // The subtable must hold every codeword sharing this prefix. Canonical order puts them
        // next to each other, so it is full once the codewords still to come fill it.
        subBits = len - rootBits;
        int room = 1 << subBits;
        for (unsigned l = len; l < maxLength; ++l) {
          room -= static_cast<int>(remaining[l]);
          if (room <= 0) break;
          ++subBits;
          room <<= 1;
        }
        if (nextSubtable + (size_t{1} << subBits) > tableSize) return false;
        subStart = nextSubtable;
        nextSubtable += size_t{1} << subBits;
        subPrefix = prefix;
        table[prefix] =
            (static_cast<DecodeEntry>(subStart) << 16) | kEntrySubtable | rootBits | (subBits << 8);
      }
      const DecodeEntry entry = templates[symbol] + len + (len << 8);
      for (size_t r = reversed >> rootBits; r < (size_t{1} << subBits);
           r += size_t{1} << (len - rootBits)) {
        table[subStart + r] = entry;
      }
      --remaining[len];
    }
  }
  return true;
}

}  // namespace pack::codec
