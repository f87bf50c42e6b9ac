// Hash chains over the last 64 KiB of the input: finds earlier occurrences of the bytes at a
// position, longest first, for the parser.
//
// Positions are hashed on their first four bytes into 32768 chains (fewer for small inputs, so
// that tables never dwarf the data); each chain links a position
// to the previous one with the same hash, links being distances, and ends where the next
// distance would pass kMaxMatchDistance. Keying on four bytes keeps chains free of positions
// that share only three. Three-byte matches, when wanted, come from a second table holding
// the latest position of each three-byte hash (the nearest such match is the cheapest).
// Runs of one byte value are searched run by run instead of position by position (only one
// position of an earlier run can beat the current run); that needs every position hashed, which
// the caller promises with `everyPosition`. Every method needs four readable bytes at the
// position. Create() returns null when memory cannot be had. Owned by one compression call.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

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
    const uint32_t h = Hash4(word);
    const uint32_t distance = pos + kHeadBias - head_[h];
    head_[h] = pos + kHeadBias;
    prev_[pos & windowMask_] = static_cast<uint16_t>(distance <= kMaxMatchDistance ? distance : 0);
    if (head3_) head3_[Hash3(word)] = pos + kHeadBias;
  }

  // Adds `pos` to the tables after looking, at most `chainLimit` links along its chain, for a
  // match longer than `toBeat` and at most `maxLength` (both bounds within the input). Stops at
  // the first match of `niceLength` or more. Returns {toBeat, 0} when nothing longer was found.
  Match FindAndInsert(const uint8_t* cur, uint32_t pos, uint32_t maxLength, uint32_t toBeat,
                      unsigned chainLimit, uint32_t niceLength);

 private:
  static constexpr unsigned kMaxHashBits = 15;
  static constexpr unsigned kMinHashBits = 10;
  // Table entries are position + bias so that the zero of an empty entry is out of reach.
  static constexpr uint32_t kHeadBias = kWindowSize;

  MatchFinder() = default;

  Match FindInRuns(const uint8_t* cur, uint32_t pos, uint32_t distance, uint32_t maxLength,
                   Match best, unsigned chainLimit, uint32_t niceLength) const;

  static uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint32_t Hash4(uint32_t word) const { return (word * 0x9E3779B1u) >> hashShift_; }
  uint32_t Hash3(uint32_t word) const {
    return ((word & kFirstThreeBytes) * 0x9E3779B1u) >> hashShift_;
  }
  static constexpr uint32_t kFirstThreeBytes =
      std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

  unsigned hashShift_ = 0;   // 32 - hash bits
  uint32_t windowMask_ = 0;  // positions index `prev_` modulo its size
  std::unique_ptr<uint32_t[]> head_;
  std::unique_ptr<uint16_t[]> prev_;
  std::unique_ptr<uint32_t[]> head3_;
  bool everyPosition_ = false;
};

}  // namespace pack::codec
