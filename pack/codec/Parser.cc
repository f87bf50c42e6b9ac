#include "pack/codec/Parser.h"

#include <algorithm>
#include <bit>

namespace pack::codec {
namespace {

// A three-byte match farther back than this costs about as much as three literals.
constexpr uint32_t kFarForShortMatch = 4096;

// Greedy parsing searches every 2nd byte after 32 fruitless searches, every 3rd after 64, ...
constexpr unsigned kSkipShift = 5;

// Extra bits of a distance's code: 0 up to 4, then one more per doubling.
inline unsigned DistanceExtraBits(uint32_t distance) {
  return distance <= 4 ? 0 : 30 - static_cast<unsigned>(std::countl_zero(distance - 1));
}

// A longer match one byte later costs a literal first; it is still taken unless its distance
// needs more extra bits than twice the bytes it gains.
inline bool WorthWaiting(const Match& cur, const Match& next) {
  const int gained = static_cast<int>(next.length - cur.length);
  const int extra = static_cast<int>(DistanceExtraBits(next.distance)) -
                    static_cast<int>(DistanceExtraBits(cur.distance));
  return 2 * gained >= extra;
}

}  // namespace

Parser::Parser(const uint8_t* src, size_t size, MatchFinder& finder, const ParseConfig& config)
    : src_(src),
      size_(size),
      hashEnd_(size >= 4 ? size - 3 : 0),
      finder_(finder),
      config_(config) {}

size_t Parser::FillBlock(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter) {
  return config_.lazy ? FillLazy(pos, symbols, splitter) : FillGreedy(pos, symbols, splitter);
}

size_t Parser::FillGreedy(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter) {
  const uint32_t toBeat = config_.threeByteMatches ? kMinMatch - 1 : kMinMatch;
  size_t nextCheck = symbols.count + BlockSplitter::kStretch;
  size_t misses = 0;  // searches without a match since the last match
  while (pos < size_) {
    if (symbols.count + 1 > symbols.capacity) break;
    if (symbols.count >= nextCheck) {
      nextCheck = symbols.count + BlockSplitter::kStretch;
      if (splitter.ShouldEnd()) break;
    }
    if (pos < hashEnd_) {
      const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, size_ - pos));
      const Match m = finder_.FindAndInsert(src_ + pos, static_cast<uint32_t>(pos), maxLength,
                                            toBeat, config_.chainLimit, config_.niceLength);
      if (m.distance != 0) {
        misses = 0;
        symbols.AddMatch(m.length, m.distance);
        splitter.ObserveMatch(m.length, m.distance);
        const size_t end = pos + m.length;
        if (m.length <= config_.insertLimit) {
          for (size_t p = pos + 1; p < end && p < hashEnd_; ++p) {
            finder_.Insert(src_ + p, static_cast<uint32_t>(p));
          }
        }
        pos = end;
        continue;
      }
    }
    // A long stretch without matches is likely incompressible: the longer it gets, the more
    // bytes pass as literals before the next search.
    const size_t step = 1 + (misses++ >> kSkipShift);
    const size_t stop = std::min({pos + step, size_, pos + (symbols.capacity - symbols.count)});
    for (; pos < stop; ++pos) {
      symbols.AddLiteral(src_[pos]);
      splitter.ObserveLiteral(src_[pos]);
    }
  }
  return pos;
}

size_t Parser::FillLazy(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter) {
  size_t nextCheck = symbols.count + BlockSplitter::kStretch;
  auto find = [&](size_t at, uint32_t toBeat, unsigned chain) {
    const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, size_ - at));
    hashedThrough_ = at + 1;
    Match m = finder_.FindAndInsert(src_ + at, static_cast<uint32_t>(at), maxLength, toBeat, chain,
                                    config_.niceLength);
    if (m.length == kMinMatch && m.distance > kFarForShortMatch) m = {toBeat, 0};
    return m;
  };
  auto literal = [&](size_t at) {
    symbols.AddLiteral(src_[at]);
    splitter.ObserveLiteral(src_[at]);
  };

  while (pos < size_) {
    if (symbols.count + 2 > symbols.capacity) break;
    if (symbols.count >= nextCheck) {
      nextCheck = symbols.count + BlockSplitter::kStretch;
      if (splitter.ShouldEnd()) break;
    }
    if (pos >= hashEnd_) {
      literal(pos++);
      continue;
    }
    Match cur = find(pos, kMinMatch - 1, config_.chainLimit);
    if (cur.distance == 0) {
      literal(pos++);
      continue;
    }
    // Look one position ahead while the match is short enough to be worth it.
    while (cur.length < config_.insertLimit && pos + 1 < hashEnd_ &&
           symbols.count + 2 <= symbols.capacity) {
      const unsigned chain =
          cur.length >= config_.goodLength ? config_.chainLimit >> 2 : config_.chainLimit;
      const Match next = find(pos + 1, cur.length, chain);
      if (next.distance == 0 || !WorthWaiting(cur, next)) break;
      literal(pos++);
      cur = next;
    }
    symbols.AddMatch(cur.length, cur.distance);
    splitter.ObserveMatch(cur.length, cur.distance);
    const size_t end = pos + cur.length;
    for (size_t p = hashedThrough_; p < end && p < hashEnd_; ++p) {
      finder_.Insert(src_ + p, static_cast<uint32_t>(p));
    }
    hashedThrough_ = end;
    pos = end;
  }
  return pos;
}

}  // namespace pack::codec
