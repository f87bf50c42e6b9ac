// Decides where to end a block: when the symbols of the latest stretch of input are distributed
// differently from those of the block so far, a new block with its own Huffman codes pays for
// its header.
//
// The parser reports every literal and match; they are counted in a few coarse classes (literal
// byte ranges, short and long matches, near and far). Every kStretch observations the latest
// stretch is compared with the block so far; ShouldEnd() says whether the block should end
// after it. Cheap enough for the fast levels. Owned by one compression call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::codec {

class BlockSplitter {
 public:
  static constexpr unsigned kStretch = 512;

  void ObserveLiteral(uint8_t byte) { ++recent_[byte >> 5]; }
  void ObserveMatch(unsigned length, uint32_t distance) {
    ++recent_[kLiteralClasses + (length >= 9 ? 2 : 0) + (distance >= 2048 ? 1 : 0)];
  }

  // Called once per stretch. True when the block should end here; the splitter then starts
  // counting the next block.
  bool ShouldEnd();

  void Reset();

 private:
  static constexpr unsigned kLiteralClasses = 8;
  static constexpr unsigned kClasses = kLiteralClasses + 4;

  uint32_t recent_[kClasses] = {};
  uint32_t block_[kClasses] = {};
  uint32_t blockTotal_ = 0;
};

}  // namespace pack::codec
