#include "pack/codec/BlockDecoder.h"

#include <cstring>

#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

constexpr uint64_t kLitlenRootMask = (1u << kLitlenRootBits) - 1;

// The fast loop refills at most twice per step (8 bytes each time) and writes at most three
// literals, or two and one match, per step. Matches are copied in words that may run up to
// kCopySlack - 1 bytes past them; closer to the end they are copied byte by byte.
constexpr size_t kInputMargin = 16;
constexpr size_t kOutputMargin = 3;
constexpr size_t kCopySlack = 32;

inline uint64_t LowBits(uint64_t v, unsigned n) {
  return v & ((uint64_t{1} << n) - 1);
}

// Extra bits of an entry that carries them, from the buffer as it was before the entry.
inline unsigned ExtraValue(uint64_t saved, DecodeEntry e) {
  return static_cast<unsigned>(LowBits(saved, EntryBits(e)) >> EntryCodeLength(e));
}

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Copies `length` bytes from `distance` back; may write up to 31 bytes past the match. Most
// matches are short: the first 32 bytes are copied without a loop test.
inline void CopyMatchFast(uint8_t* dst, unsigned distance, unsigned length) {
  const uint8_t* src = dst - distance;
  uint8_t* const stop = dst + length;
  if (distance >= 16) {
    Copy16(dst, src);
    Copy16(dst + 16, src + 16);
    for (dst += 32, src += 32; dst < stop; dst += 16, src += 16) Copy16(dst, src);
  } else if (distance >= 8) {
    Copy8(dst, src);
    Copy8(dst + 8, src + 8);
    Copy8(dst + 16, src + 16);
    Copy8(dst + 24, src + 24);
    for (dst += 32, src += 32; dst < stop; dst += 8, src += 8) Copy8(dst, src);
  } else if (distance == 1) {
    const uint64_t v = src[0] * 0x0101010101010101ull;
    do {
      std::memcpy(dst, &v, 8);
      std::memcpy(dst + 8, &v, 8);
      dst += 16;
    } while (dst < stop);
  } else {
    // Write the first 8 bytes one by one, then copy words from a multiple of the period that
    // is at least 8 back, so no word overlaps bytes it is still writing.
    static constexpr unsigned kWidePeriod[8] = {0, 0, 8, 9, 8, 10, 12, 14};
    for (unsigned i = 0; i < 8; ++i) dst[i] = src[i];
    const unsigned period = kWidePeriod[distance];
    for (dst += 8; dst < stop; dst += 8) Copy8(dst, dst - period);
  }
}

}  // namespace

InflateStatus DecodeBlockData(BitReader& bits, InflateOutput& out, const BlockCodes& codes) {
  const DecodeEntry* const litlen = codes.litlen;
  const DecodeEntry* const distances = codes.distance;
  uint8_t* const begin = out.begin;
  uint8_t* const end = out.end;
  uint8_t* next = out.next;

  // Fast loop, while the margins hold. Locals keep the bit buffer in registers despite the
  // byte stores. A refill leaves at least 56 bits: enough for three literals (15 bits each at
  // most) or one length and distance with their extra bits (49 at most). The entry of the next
  // symbol is looked up before a match is copied, so the two overlap.
  if (static_cast<size_t>(bits.end - bits.next) >= kInputMargin &&
      static_cast<size_t>(end - next) >= kOutputMargin) {
    uint64_t buffer = bits.buffer;
    unsigned count = bits.count;
    const uint8_t* in = bits.next;
    const uint8_t* const inLimit = bits.end - kInputMargin;
    uint8_t* const outLimit = end - kOutputMargin;
    // Only the low byte of `count` is kept exact: entries are subtracted whole (their low byte
    // is their bit count), which saves masking on every symbol.
    auto refill = [&] {
      buffer |= LoadLittleEndian64(in) << (count & 63);
      in += (63u - static_cast<uint8_t>(count)) >> 3;
      count |= 56;
    };
    auto consume = [&](DecodeEntry e) {
      buffer >>= EntryBits(e);
      count -= e;
    };
    auto literal = [&](DecodeEntry e) {
      consume(e);
      *next++ = static_cast<uint8_t>(EntryValue(e));
    };
    InflateStatus status = InflateStatus::kOk;
    bool done = false;
    // Root entries are tested for a literal first; subtable links, rarer, are resolved on the
    // other path and the resolved entry dispatched again (a lookup consumes nothing).
    auto root = [&] { return litlen[buffer & kLitlenRootMask]; };
    refill();
    DecodeEntry e = root();
    while (in <= inLimit && next <= outLimit) {
      if (e & kEntryLiteral) {
        literal(e);
        e = root();
        if (e & kEntryLiteral) {
          literal(e);
          e = root();
          if (e & kEntryLiteral) {
            literal(e);
            refill();
            e = root();
            continue;
          }
        }
        refill();  // keeps the low bits, so `e` stays valid
      }
      if (e & kEntrySubtable) {
        e = litlen[EntryValue(e) +
                   ((buffer >> kLitlenRootBits) & ((1u << EntryCodeLength(e)) - 1))];
        if (e & kEntryLiteral) continue;
      }
      if (e & kEntryExceptional) {
        if (EntryValue(e) != kEndOfBlockValue) status = InflateStatus::kCorrupt;
        consume(e);
        done = true;
        break;
      }
      uint64_t saved = buffer;
      consume(e);
      const unsigned length = EntryValue(e) + ExtraValue(saved, e);
      e = LookupEntry<kDistanceRootBits>(distances, buffer);
      saved = buffer;
      consume(e);
      const unsigned distance = EntryValue(e) + ExtraValue(saved, e);
      if ((e & kEntryExceptional) || distance > static_cast<size_t>(next - begin)) {
        status = InflateStatus::kCorrupt;
        done = true;
        break;
      }
      refill();
      e = root();
      if (static_cast<size_t>(end - next) >= length + kCopySlack) {
        CopyMatchFast(next, distance, length);
        next += length;
        continue;
      }
      const size_t room = static_cast<size_t>(end - next);
      const size_t n = length < room ? length : room;
      const uint8_t* const src = next - distance;
      for (size_t i = 0; i < n; ++i) next[i] = src[i];
      next += n;
      if (n < length) {
        status = InflateStatus::kOutputFull;
        done = true;
        break;
      }
    }
    bits.buffer = buffer;
    bits.count = static_cast<uint8_t>(count);
    bits.next = in;
    out.next = next;
    if (done) return status;
  }

  // Careful loop near the end of the input or the output.
  for (;;) {
    bits.Refill();
    DecodeEntry e = LookupEntry<kLitlenRootBits>(litlen, bits.buffer);
    uint64_t saved = bits.buffer;
    bits.Drop(EntryBits(e));
    if (bits.Overrun()) return InflateStatus::kTruncated;
    if (e & kEntryLiteral) {
      if (next == end) return InflateStatus::kOutputFull;
      *next++ = static_cast<uint8_t>(EntryValue(e));
      out.next = next;
      continue;
    }
    if (e & kEntryExceptional) {
      return EntryValue(e) == kEndOfBlockValue ? InflateStatus::kOk : InflateStatus::kCorrupt;
    }
    const unsigned length = EntryValue(e) + ExtraValue(saved, e);
    e = LookupEntry<kDistanceRootBits>(distances, bits.buffer);
    saved = bits.buffer;
    bits.Drop(EntryBits(e));
    if (bits.Overrun()) return InflateStatus::kTruncated;
    const unsigned distance = EntryValue(e) + ExtraValue(saved, e);
    if ((e & kEntryExceptional) || distance > static_cast<size_t>(next - begin)) {
      return InflateStatus::kCorrupt;
    }
    const size_t room = static_cast<size_t>(end - next);
    const size_t n = length < room ? length : room;
    const uint8_t* src = next - distance;
    for (size_t i = 0; i < n; ++i) next[i] = src[i];
    next += n;
    out.next = next;
    if (n < length) return InflateStatus::kOutputFull;
  }
}

}  // namespace pack::codec
