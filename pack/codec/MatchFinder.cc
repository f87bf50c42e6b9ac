#include "pack/codec/MatchFinder.h"

#include <new>

namespace pack::codec {
namespace {

// Length of the run of `pattern`'s byte at p, at most `max`.
inline uint32_t RunForward(const uint8_t* p, uint64_t pattern, uint32_t max) {
  uint32_t len = 0;
  for (; len + 8 <= max; len += 8) {
    const uint64_t diff = Load64(p + len) ^ pattern;
    if (diff != 0) return len + FirstDifference(diff);
  }
  while (len < max && p[len] == static_cast<uint8_t>(pattern)) ++len;
  return len;
}

// How many bytes before p continue the run of `pattern`'s byte, at most `max`.
inline uint32_t RunBackward(const uint8_t* p, uint64_t pattern, uint32_t max) {
  uint32_t len = 0;
  while (len + 8 <= max && Load64(p - len - 8) == pattern) len += 8;
  while (len < max && p[-static_cast<int64_t>(len) - 1] == static_cast<uint8_t>(pattern)) ++len;
  return len;
}

}  // namespace

std::unique_ptr<MatchFinder> MatchFinder::Create(size_t inputSize, bool threeByteMatches,
                                                 bool everyPosition) {
  std::unique_ptr<MatchFinder> finder(new (std::nothrow) MatchFinder);
  if (!finder) return nullptr;
  // The window need not be larger than the input; the hash table is half the window.
  unsigned windowBits = kMinHashBits + 1;
  while (windowBits < 16 && (size_t{1} << windowBits) < inputSize) ++windowBits;
  const unsigned hashBits = windowBits - 1 < kMaxHashBits ? windowBits - 1 : kMaxHashBits;
  finder->hashShift_ = 32 - hashBits;
  finder->windowMask_ = (uint32_t{1} << windowBits) - 1;
  finder->everyPosition_ = everyPosition;
  finder->head_.reset(new (std::nothrow) uint32_t[size_t{1} << hashBits]());
  finder->prev_.reset(new (std::nothrow) uint16_t[size_t{1} << windowBits]);
  if (!finder->head_ || !finder->prev_) return nullptr;
  if (threeByteMatches) {
    finder->head3_.reset(new (std::nothrow) uint32_t[size_t{1} << hashBits]());
    if (!finder->head3_) return nullptr;
  }
  return finder;
}

// The current position starts a run of r equal bytes followed by a different byte c. An earlier
// match longer than r must also be r equal bytes and then c, so it is found through the chain of
// the four bytes "b b b c" at the end of the run, which holds only such run ends. A match of
// exactly r bytes can be any earlier run of more than r: a few runs along the position's own
// chain are tried for one.
Match MatchFinder::FindInRuns(const uint8_t* cur, uint32_t pos, uint32_t distance,
                              uint32_t maxLength, Match best, unsigned chainLimit,
                              uint32_t niceLength) const {
  const uint64_t pattern = uint64_t{cur[0]} * 0x0101010101010101ull;
  const uint32_t run = RunForward(cur, pattern, maxLength);
  const uint32_t reach = Reach(pos);
  // The distance of the next position along the chain after the one `distance` back; 0 at the
  // end of the chain.
  auto step = [&](uint32_t distance) {
    const uint32_t next = (pos - prev_[(pos - distance) & windowMask_]) & 0xFFFF;
    return next > distance ? next : 0;
  };
  if (run < maxLength) {
    const uint32_t shift = run - 3;
    const uint32_t endKey = Load32(cur + shift);
    uint32_t endDistance = pos + kHeadBias - head_[Hash4(endKey)];
    for (unsigned n = chainLimit; endDistance + shift <= reach && n-- != 0;) {
      const uint8_t* const m = cur - (endDistance + shift);
      if (Load32(m + shift) == endKey && RunForward(m, pattern, shift) == shift) {
        const uint32_t len = MatchLength(m, cur, maxLength);
        if (len > best.length) {
          best = {len, endDistance + shift};
          if (len >= niceLength || len >= maxLength) return best;
        }
      }
      endDistance = step(endDistance);
      if (endDistance == 0) break;
    }
  }
  if (best.length >= run) return best;

  constexpr unsigned kRunsTried = 32;
  const uint32_t word = Load32(cur);
  for (unsigned n = kRunsTried; distance <= reach && n-- != 0;) {
    const uint8_t* const m = cur - distance;
    if (Load32(m) == word) {
      // The nearest position with at least `run` equal bytes ahead, if this run has one.
      const uint32_t ahead = RunForward(m, pattern, run);
      const uint32_t behind = RunBackward(m, pattern, reach - distance);
      if (ahead + behind >= run) {
        return {run, distance + (run - ahead)};
      }
      distance += behind;  // every position of the run follows the one before it in the chain
    }
    distance = step(distance);
    if (distance == 0) break;
  }
  return best;
}

}  // namespace pack::codec
