/*
 * Counts the symbols of four stretches of a parsed block once, then adds those counts up to price
 * any run of neighbouring stretches with BlockBits(). Planner::Write() weighs a run against its
 * best split in two, recurses into both sides and hands an uncut run to WriteBlock(). The prices
 * are kept in a small table because the recursion asks for the same runs again. Blocks come out in
 * input order, as the left side is written before the right.
 */
#include "pack/codec/BlockPlanner.h"

#include <cstring>

#include "pack/codec/BlockWriter.h"

namespace pack::codec {
namespace {

constexpr unsigned kStretches = 4;
constexpr size_t kMinStretchItems = 512;
// Every block costs the decoder a header and new tables (a few microseconds); a split must save
// at least this many bits to be worth that.
constexpr uint64_t kMinSavedBits = 1024;

// The symbols borrow a slice of the caller's item array. firstItem counts items and rawStart input
// bytes; the two drift apart because a match is one item but covers several bytes.
struct Stretch {
  size_t firstItem;
  size_t rawStart;
  BlockSymbols symbols{nullptr, 0};
};

class Planner {
 public:
  Planner(BitWriter& out, const BlockSymbols& all, const uint8_t* raw, size_t rawSize)
      : out_(out), raw_(raw), rawSize_(rawSize) {
    for (unsigned k = 0; k < kStretches; ++k) {
      Stretch& s = stretches_[k];
      // Neighbouring stretches share this boundary formula, so no item is lost or counted twice:
      // 2050 items start stretches at 0, 512, 1025 and 1537.
      s.firstItem = all.count * k / kStretches;
      const size_t end = all.count * (k + 1) / kStretches;
      s.rawStart = position_;
      s.symbols.items = all.items + s.firstItem;
      for (size_t i = s.firstItem; i < end; ++i) {
        const uint32_t item = all.items[i];
        if (item < 256) {
          s.symbols.AddLiteralFrequency(static_cast<uint8_t>(item));
          ++position_;
        } else {
          const unsigned length = (item & 0xFF) + kMinMatch;
          s.symbols.AddMatchFrequency(length, item >> 8);
          position_ += length;
        }
      }
      s.symbols.count = end - s.firstItem;
      s.symbols.capacity = s.symbols.count;
    }
  }

  // Writes stretches [first, last).
  void Write(unsigned first, unsigned last, bool final) {
    uint64_t best = Bits(first, last);
    // 0 can stand for "no cut", since m starts at first + 1 and is at least 1.
    unsigned cut = 0;
    for (unsigned m = first + 1; m < last; ++m) {
      // With 50000 bits for the whole run, halves of 20000 and 28000 cost 49024 with the
      // surcharge, so the cut wins.
      const uint64_t bits = Bits(first, m) + Bits(m, last) + kMinSavedBits;
      if (bits < best) {
        best = bits;
        cut = m;
      }
    }
    if (cut != 0) {
      Write(first, cut, false);
      Write(cut, last, final);
      return;
    }
    BlockSymbols merged{nullptr, 0};
    const size_t bytes = Merge(first, last, merged);
    WriteBlock(out_, merged, raw_ + stretches_[first].rawStart, bytes, final);
  }

 private:
  size_t RawEnd(unsigned k) const { return k < kStretches ? stretches_[k].rawStart : rawSize_; }

  size_t Merge(unsigned first, unsigned last, BlockSymbols& merged) const {
    // Stretches lie next to each other in one array, so the first item pointer and the summed
    // counts describe the run without copying items.
    merged.items = stretches_[first].symbols.items;
    merged.count = 0;
    for (unsigned k = first; k < last; ++k) {
      const BlockSymbols& s = stretches_[k].symbols;
      merged.count += s.count;
      for (unsigned i = 0; i < kNumLitlenSymbols; ++i)
        merged.litlenFrequency[i] += s.litlenFrequency[i];
      for (unsigned i = 0; i < kNumDistanceSymbols; ++i) {
        merged.distanceFrequency[i] += s.distanceFrequency[i];
      }
    }
    merged.capacity = merged.count;
    return RawEnd(last) - stretches_[first].rawStart;
  }

  uint64_t Bits(unsigned first, unsigned last) {
    uint64_t& bits = bits_[first][last];
    // BlockBits() adds three header bits to each result, so a known price is never 0.
    if (bits == 0) {
      BlockSymbols merged{nullptr, 0};
      const size_t bytes = Merge(first, last, merged);
      bits = BlockBits(merged, bytes);
    }
    return bits;
  }

  BitWriter& out_;
  const uint8_t* raw_;
  size_t rawSize_;
  size_t position_ = 0;
  Stretch stretches_[kStretches];
  uint64_t bits_[kStretches][kStretches + 1] = {};  // memo of Bits(), 0 when not yet known
};

}  // namespace

void WritePlannedBlocks(BitWriter& out, const BlockSymbols& symbols, const uint8_t* raw,
                        size_t rawSize, bool final) {
  if (symbols.count < kStretches * kMinStretchItems) {
    WriteBlock(out, symbols, raw, rawSize, final);
    return;
  }
  Planner planner(out, symbols, raw, rawSize);
  planner.Write(0, kStretches, final);
}

}  // namespace pack::codec
