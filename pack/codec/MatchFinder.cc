#include "pack/codec/MatchFinder.h"

#include <bit>
#include <new>

namespace pack::codec {
namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Number of equal leading bytes of a and b, at most `max`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
  uint32_t len = 0;
  for (; len + 8 <= max; len += 8) {
    const uint64_t diff = Load64(a + len) ^ Load64(b + len);
    if (diff != 0) {
      const int zeros = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                   : std::countl_zero(diff);
      return len + static_cast<uint32_t>(zeros >> 3);
    }
  }
  while (len < max && a[len] == b[len]) ++len;
  return len;
}

// Length of the run of `pattern`'s byte at p, at most `max`.
inline uint32_t RunForward(const uint8_t* p, uint64_t pattern, uint32_t max) {
  uint32_t len = 0;
  for (; len + 8 <= max; len += 8) {
    const uint64_t diff = Load64(p + len) ^ pattern;
    if (diff != 0) {
      const int zeros = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                   : std::countl_zero(diff);
      return len + static_cast<uint32_t>(zeros >> 3);
    }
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

Match MatchFinder::FindAndInsert(const uint8_t* cur, uint32_t pos, uint32_t maxLength,
                                 uint32_t toBeat, unsigned chainLimit, uint32_t niceLength) {
  const uint32_t word = Load32(cur);
  const uint32_t h = Hash4(word);
  uint32_t distance = pos + kHeadBias - head_[h];
  head_[h] = pos + kHeadBias;
  prev_[pos & windowMask_] = static_cast<uint16_t>(distance <= kMaxMatchDistance ? distance : 0);
  uint32_t distance3 = kWindowSize;
  if (head3_) {
    const uint32_t h3 = Hash3(word);
    distance3 = pos + kHeadBias - head3_[h3];
    head3_[h3] = pos + kHeadBias;
  }

  Match best{toBeat, 0};
  if (maxLength <= toBeat) return best;
  if (everyPosition_ && word == (word & 0xFF) * 0x01010101u) {
    return FindInRuns(cur, pos, distance, maxLength, best, chainLimit, niceLength);
  }
  // A candidate must agree on the first four bytes and on the four bytes ending one past the
  // best length so far.
  uint32_t tailAt = toBeat >= 4 ? toBeat - 3 : 0;
  uint32_t tail = Load32(cur + tailAt);
  while (distance <= kMaxMatchDistance && chainLimit-- != 0) {
    const uint8_t* const m = cur - distance;
    if (Load32(m + tailAt) == tail && Load32(m) == word) {
      const uint32_t len = MatchLength(m, cur, maxLength);
      if (len > best.length) {
        best = {len, distance};
        if (len >= niceLength || len >= maxLength) return best;
        tailAt = len - 3;
        tail = Load32(cur + tailAt);
      }
    }
    const uint32_t step = prev_[(pos - distance) & windowMask_];
    if (step == 0) break;
    distance += step;
  }
  if (best.length < kMinMatch && distance3 <= kMaxMatchDistance &&
      ((Load32(cur - distance3) ^ word) & kFirstThreeBytes) == 0) {
    best = {MatchLength(cur - distance3, cur, maxLength), distance3};
  }
  return best;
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
  const uint32_t reach = pos < kMaxMatchDistance ? pos : kMaxMatchDistance;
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
      const uint32_t step = prev_[(pos - endDistance) & windowMask_];
      if (step == 0) break;
      endDistance += step;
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
    const uint32_t step = prev_[(pos - distance) & windowMask_];
    if (step == 0) break;
    distance += step;
  }
  return best;
}

}  // namespace pack::codec
