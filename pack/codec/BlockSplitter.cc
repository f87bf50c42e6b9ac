#include "pack/codec/BlockSplitter.h"

#include <cstdlib>

namespace pack::codec {
namespace {

// A block covers at least this many observations before the statistics may end it; smaller
// blocks rarely win back the cost of a new dynamic header.
constexpr uint32_t kMinBlockObservations = 4096;

}  // namespace

bool BlockSplitter::ShouldEnd() {
  uint32_t recentTotal = 0;
  for (uint32_t c : recent_) recentTotal += c;
  if (recentTotal == 0) return false;
  bool end = false;
  if (blockTotal_ >= kMinBlockObservations) {
    // Sum of the differences of the class shares, scaled by both totals: 0 for identical
    // distributions, 2 for disjoint ones.
    uint64_t difference = 0;
    for (unsigned c = 0; c < kClasses; ++c) {
      const int64_t a = int64_t{recent_[c]} * blockTotal_;
      const int64_t b = int64_t{block_[c]} * recentTotal;
      difference += static_cast<uint64_t>(std::llabs(a - b));
    }
    end = difference * 3 > uint64_t{blockTotal_} * recentTotal;  // differs by more than 1/3
  }
  if (end) {
    Reset();
    return true;
  }
  for (unsigned c = 0; c < kClasses; ++c) {
    block_[c] += recent_[c];
    recent_[c] = 0;
  }
  blockTotal_ += recentTotal;
  return false;
}

void BlockSplitter::Reset() {
  for (unsigned c = 0; c < kClasses; ++c) recent_[c] = block_[c] = 0;
  blockTotal_ = 0;
}

}  // namespace pack::codec
