// Hash chains over the last 64 KiB of the input: finds earlier occurrences of the bytes at a
// position, longest first, for the parser.
//
// Positions are hashed on their first four bytes into 32768 chains (fewer for small inputs, so
// that tables never dwarf the data); keying on four bytes keeps chains free of positions that
// share only three. A chain links each position to the previous one with the same hash through
// the low 16 bits of that position, so walking it costs one load per step; a position whose
// predecessor is out of reach links to itself. Distances computed from links modulo 65536 only
// grow along a chain, which ends where they would shrink or pass kMaxMatchDistance.
// Three-byte matches, when wanted, come from a second table holding the latest position of each
// three-byte hash (the nearest such match is the cheapest). Runs of one byte value are searched
// run by run instead of position by position (only one position of an earlier run can beat the
// current run); that needs every position hashed, which the caller promises with
// `everyPosition`. Every method needs four readable bytes at the position. Create() returns null
// when memory cannot be had. Owned by one compression call.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "pack/codec/ByteCompare.h"
#include "pack/codec/StreamFormat.h"

namespace pack::codec {

// A match must leave room for the longest match plus the minimum lookahead in the window.
inline constexpr uint32_t kMaxMatchDistance = kWindowSize - (kMaxMatch + kMinMatch + 1);

struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  static std::unique_ptr<MatchFinder> Create(size_t inputSize, bool threeByteMatches,
                                             bool everyPosition);

  // Positions are passed as a pointer to the input byte and its offset from the start of the
  // input, which may wrap at 4 GiB (older chains then only find poorer matches).

  // Adds `pos` to the tables.
  void Insert(const uint8_t* cur, uint32_t pos) {
    const uint32_t word = Load32(cur);
    Link(pos, Hash4(word));
    if (head3_) head3_[Hash3(word)] = pos + kHeadBias;
  }

  // Adds `pos` to the tables after looking, at most `chainLimit` links along its chain, for a
  // match longer than `toBeat` and at most `maxLength` (both bounds within the input). Stops at
  // the first match of `niceLength` or more. Returns {toBeat, 0} when nothing longer was found.
  // Inline: the parsers call it for nearly every input byte.
  Match FindAndInsert(const uint8_t* cur, uint32_t pos, uint32_t maxLength, uint32_t toBeat,
                      unsigned chainLimit, uint32_t niceLength) {
    const uint32_t word = Load32(cur);
    uint32_t distance = Link(pos, Hash4(word));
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
    const uint32_t reach = Reach(pos);
    uint32_t tailAt = toBeat >= 4 ? toBeat - 3 : 0;
    uint32_t tail = Load32(cur + tailAt);
    uint32_t link = pos - distance;
    while (distance <= reach && chainLimit-- != 0) {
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
      link = prev_[link & windowMask_];
      const uint32_t next = (pos - link) & 0xFFFF;
      if (next <= distance) break;
      distance = next;
    }
    if (best.length < kMinMatch && distance3 <= reach &&
        ((Load32(cur - distance3) ^ word) & kFirstThreeBytes) == 0) {
      best = {MatchLength(cur - distance3, cur, maxLength), distance3};
    }
    return best;
  }

 private:
  static constexpr unsigned kMaxHashBits = 15;
  static constexpr unsigned kMinHashBits = 10;
  // Table entries are position + bias so that the zero of an empty entry is out of reach.
  static constexpr uint32_t kHeadBias = kWindowSize;

  MatchFinder() = default;

  // Makes `pos` the head of chain `h`; returns the distance to the former head.
  uint32_t Link(uint32_t pos, uint32_t h) {
    const uint32_t distance = pos + kHeadBias - head_[h];
    head_[h] = pos + kHeadBias;
    const uint32_t previous = distance <= kMaxMatchDistance ? pos - distance : pos;
    prev_[pos & windowMask_] = static_cast<uint16_t>(previous);
    return distance;
  }

  // Farthest a match at `pos` may reach back: never before the start of the input.
  static uint32_t Reach(uint32_t pos) { return pos < kMaxMatchDistance ? pos : kMaxMatchDistance; }

  Match FindInRuns(const uint8_t* cur, uint32_t pos, uint32_t distance, uint32_t maxLength,
                   Match best, unsigned chainLimit, uint32_t niceLength) const;

  uint32_t Hash4(uint32_t word) const { return (word * 0x9E3779B1u) >> hashShift_; }
  uint32_t Hash3(uint32_t word) const {
    return ((word & kFirstThreeBytes) * 0x9E3779B1u) >> hashShift_;
  }
  static constexpr uint32_t kFirstThreeBytes =
      std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

  unsigned hashShift_ = 0;   // 32 - hash bits
  uint32_t windowMask_ = 0;  // positions index `prev_` modulo its size
  std::unique_ptr<uint32_t[]> head_;
  std::unique_ptr<uint16_t[]> prev_;  // low 16 bits of the previous position of the chain
  std::unique_ptr<uint32_t[]> head3_;
  bool everyPosition_ = false;
};

}  // namespace pack::codec
