// Lookup tables that decode one canonical Huffman code of a deflate block.
//
// A table is indexed by the next `rootBits` bits of the input (least significant first, as
// deflate packs codes). Each 32-bit entry says what those bits mean:
//   bits 0-5   bits to drop from the input: the codeword, plus the symbol's extra bits when the
//              entry carries them (lengths, distances, precode repeats), so one shift consumes
//              both; bits 6-7 are zero, so the low byte is the whole count;
//   bits 8-11  codeword length (the extra bits start there); for a subtable link, the
//              subtable's index width;
//   bits 12-15 kind flags below;
//   bits 16-31 value: literal byte, length or distance base, precode symbol, subtable start;
//              for kEntryExceptional, 0 means end of block and anything else an invalid code.
// Codewords longer than `rootBits` go through one subtable link: index the subtable at `value`
// with the `width` bits after the root bits. Subtable entries count the whole codeword, root
// bits included, so a lookup never changes the input position.
//
// BuildDecodeTable() fills a table from code lengths. It refuses (returns false) lengths above
// 15, over-subscribed codes and incomplete ones, except a code that is empty or has a single
// codeword of length 1 when `allowSparse` is set (encoders emit those for distance codes; the
// unused half decodes as invalid). Pure function, thread-safe; the caller owns the table memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::codec {

using DecodeEntry = uint32_t;

inline constexpr DecodeEntry kEntrySubtable = 0x1000;
inline constexpr DecodeEntry kEntryExceptional = 0x2000;  // end of block or invalid code
inline constexpr DecodeEntry kEntryLiteral = 0x8000;

inline constexpr unsigned kEndOfBlockValue = 0;
inline constexpr unsigned kInvalidValue = 1;

inline constexpr unsigned kLitlenRootBits = 11;
inline constexpr unsigned kDistanceRootBits = 8;
inline constexpr unsigned kPrecodeRootBits = 7;

// Room for the root table and every subtable a complete code can need: a subtable of 2^k entries
// needs at least k + 1 codewords, so at most 16 entries per codeword beyond the root.
inline constexpr size_t kLitlenTableSize = (1u << kLitlenRootBits) + 1024;
inline constexpr size_t kDistanceTableSize = (1u << kDistanceRootBits) + 512;
inline constexpr size_t kPrecodeTableSize = 1u << kPrecodeRootBits;

constexpr unsigned EntryBits(DecodeEntry e) {
  return e & 0x3F;
}
constexpr unsigned EntryCodeLength(DecodeEntry e) {
  return (e >> 8) & 0xF;
}
constexpr unsigned EntryValue(DecodeEntry e) {
  return e >> 16;
}

// The entry for the code at the start of `bits` (at least 15 bits valid).
template <unsigned kRootBits>
inline DecodeEntry LookupEntry(const DecodeEntry* table, uint64_t bits) {
  const DecodeEntry e = table[bits & ((1u << kRootBits) - 1)];
  if (!(e & kEntrySubtable)) return e;
  return table[EntryValue(e) + ((bits >> kRootBits) & ((1u << EntryCodeLength(e)) - 1))];
}

// Template for a symbol: its value, kind flags and number of extra bits (in bits 0-5).
constexpr DecodeEntry SymbolEntry(unsigned value, DecodeEntry flags, unsigned extraBits) {
  return (DecodeEntry{value} << 16) | flags | extraBits;
}

// `templates[s]` describes symbol s; `lengths[s]` is its code length (0: unused).
bool BuildDecodeTable(DecodeEntry* table, size_t tableSize, unsigned rootBits,
                      const uint8_t* lengths, const DecodeEntry* templates, unsigned numSymbols,
                      bool allowSparse);

}  // namespace pack::codec
