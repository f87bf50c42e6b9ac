// Writes the items of one parsed block as one or more deflate blocks, cut where separate
// Huffman codes cost fewer bits than a shared one.
//
// The items are cut into four stretches of equal count; a run of stretches is split in two at
// the boundary that saves most bits, judged by the exact block sizes of BlockBits(), when that
// saves enough to pay for the decoder's work on one more block, and each side is planned again.
// Blocks of fewer than 4 * 512 items are written whole. Never larger than writing the block
// whole. Thread-safe; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/codec/BitWriter.h"
#include "pack/codec/BlockSymbols.h"

namespace pack::codec {

void WritePlannedBlocks(BitWriter& out, const BlockSymbols& symbols, const uint8_t* raw,
                        size_t rawSize, bool final);

}  // namespace pack::codec
