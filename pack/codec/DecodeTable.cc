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

  unsigned count[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < numSymbols; ++s) {
    if (lengths[s] > kMaxCodeLength) return false;
    ++count[lengths[s]];
  }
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

  // Symbols sorted by code length, then by value: the canonical order.
  unsigned offsets[kMaxCodeLength + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) offsets[len + 1] = offsets[len] + count[len];
  uint16_t sorted[kNumLitlenSymbols];
  for (unsigned s = 0; s < numSymbols; ++s) {
    if (lengths[s] != 0) sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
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
