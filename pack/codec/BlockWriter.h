// Writes deflate blocks.
//
// WriteBlock() codes the items of `symbols`, which cover the `rawSize` input bytes at `raw`,
// as the cheapest of a stored, fixed-code or dynamic-code block: each candidate's exact size in
// bits is computed first (for a dynamic block its header included), so a block never takes
// more room than storing its bytes. WriteStoredBlocks() stores bytes as they are, in blocks of
// at most 65535 bytes. `final` marks the last block of the stream. Output overflow is reported
// by the BitWriter. Thread-safe; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/codec/BitWriter.h"
#include "pack/codec/BlockSymbols.h"

namespace pack::codec {

void WriteBlock(BitWriter& out, const BlockSymbols& symbols, const uint8_t* raw, size_t rawSize,
                bool final);

void WriteStoredBlocks(BitWriter& out, const uint8_t* raw, size_t rawSize, bool final);

// Size in bits of the block WriteBlock() would write for `symbols`, stored blocks counted at the
// worst byte alignment (so a plan built on these sizes never ends up larger).
uint64_t BlockBits(const BlockSymbols& symbols, size_t rawSize);

}  // namespace pack::codec
