// Deflate data as RFC 1951 lays it out, written with the stored stream's 64 KiB window: a match
// may reach back up to 65536 - 262 bytes, and distances past 32768 use distance codes 30 and 31
// (14 extra bits). Parser.cc chooses the literals and matches, BlockWriter.cc codes them.
#include "pack/codec/Deflater.h"

#include <memory>
#include <new>

#include "pack/codec/BitWriter.h"
#include "pack/codec/BlockPlanner.h"
#include "pack/codec/BlockSplitter.h"
#include "pack/codec/BlockSymbols.h"
#include "pack/codec/BlockWriter.h"
#include "pack/codec/MatchFinder.h"
#include "pack/codec/Parser.h"

namespace pack::codec {
namespace {

// Search effort per level 1-9: {lazy, three-byte matches, good, insert/lazy limit, nice, chain}.
constexpr ParseConfig kLevels[10] = {
    {false, false, 0, 0, 0, 0},  // 0 stores, no parsing
    {false, false, 4, 4, 8, 4},       {false, false, 4, 5, 16, 8},
    {false, true, 4, 6, 32, 32},      {true, true, 4, 4, 16, 16},
    {true, true, 8, 16, 32, 32},      {true, true, 8, 16, 128, 128},
    {true, true, 8, 32, 128, 256},    {true, true, 32, 128, 258, 1024},
    {true, true, 32, 258, 258, 4096},
};

// Items (literals and matches) per block at most: large enough that headers are cheap, small
// enough that codes follow the data.
constexpr size_t kBlockItems = 32768;

}  // namespace

DeflateResult Deflate(const uint8_t* src, size_t srcSize, uint8_t* out, size_t capacity,
                      int level) {
  BitWriter writer(out, capacity);
  if (level == 0) {
    WriteStoredBlocks(writer, src, srcSize, true);
  } else {
    const ParseConfig& config = kLevels[level];
    const std::unique_ptr<MatchFinder> finder =
        MatchFinder::Create(srcSize, config.threeByteMatches, config.lazy);
    const size_t itemCapacity = srcSize < kBlockItems ? srcSize + 1 : kBlockItems;
    const std::unique_ptr<uint32_t[]> items(new (std::nothrow) uint32_t[itemCapacity]);
    if (!finder || !items) return {DeflateStatus::kNoMemory, 0};
    BlockSymbols symbols{items.get(), itemCapacity};
    BlockSplitter splitter;
    Parser parser(src, srcSize, *finder, config);
    size_t pos = 0;
    do {
      const size_t start = pos;
      symbols.Clear();
      splitter.Reset();
      pos = parser.FillBlock(pos, symbols, splitter);
      if (config.lazy) {
        WritePlannedBlocks(writer, symbols, src + start, pos - start, pos == srcSize);
      } else {
        WriteBlock(writer, symbols, src + start, pos - start, pos == srcSize);
      }
    } while (pos < srcSize && !writer.Overflowed());
  }
  writer.AlignToByte();
  if (writer.Overflowed()) return {DeflateStatus::kOutputFull, 0};
  return {DeflateStatus::kOk, writer.BytesWritten()};
}

size_t DeflateBound(size_t srcSize) {
  return srcSize + srcSize / 512 + 64;
}

}  // namespace pack::codec
