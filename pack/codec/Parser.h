// Turns input bytes into the literals and matches of deflate blocks.
//
// Greedy levels take the longest match found at each position; matches up to `insertLimit`
// long have all their positions added to the hash chains, longer ones none, and long stretches
// without matches are searched more and more sparsely (the fast levels trade a little ratio for
// much speed there, most of all on incompressible data). Lazy levels look one position ahead
// before taking a match and take the later one when it is longer, unless its distance costs
// too many more extra bits; they drop three-byte matches too far back to pay. Both search at
// most `chainLimit` links (a quarter after a match of `goodLength` or more, for the lookahead)
// and stop at `niceLength`. Owned by one compression call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/codec/BlockSplitter.h"
#include "pack/codec/BlockSymbols.h"
#include "pack/codec/MatchFinder.h"

namespace pack::codec {

struct ParseConfig {
  bool lazy;
  bool threeByteMatches;  // also look for three-byte matches
  uint32_t goodLength;
  uint32_t insertLimit;  // greedy: longest match whose positions are all hashed; lazy: longest
                         // match still worth a lookahead
  uint32_t niceLength;
  unsigned chainLimit;
};

class Parser {
 public:
  Parser(const uint8_t* src, size_t size, MatchFinder& finder, const ParseConfig& config);

  // Parses from `pos` until `symbols` is full, `splitter` ends the block or the input ends;
  // returns the position reached.
  size_t FillBlock(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter);

 private:
  size_t FillGreedy(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter);
  size_t FillLazy(size_t pos, BlockSymbols& symbols, BlockSplitter& splitter);

  const uint8_t* src_;
  size_t size_;
  size_t hashEnd_;  // positions below this have the four readable bytes hashing needs
  MatchFinder& finder_;
  ParseConfig config_;
  size_t hashedThrough_ = 0;  // lazy: positions below this are in the chains
};

}  // namespace pack::codec
