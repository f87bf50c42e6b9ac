// The two decode tables of a compressed deflate block, and where they come from.
//
// FixedBlockCodes() returns the tables of fixed-code blocks, built once on first use (thread-safe
// static initialisation). ReadDynamicBlockCodes() reads a dynamic block header from `bits` and
// builds the tables into `codes`; it returns kCorrupt for an invalid header (bad precode,
// repeat with nothing to repeat or past the declared count, missing end-of-block code,
// over-subscribed or incomplete codes) and kTruncated when the input ends inside it.
#pragma once

#include "pack/codec/BitReader.h"
#include "pack/codec/DecodeTable.h"
#include "pack/codec/InflateStatus.h"

namespace pack::codec {

struct BlockCodes {
  DecodeEntry litlen[kLitlenTableSize];
  DecodeEntry distance[kDistanceTableSize];
};

const BlockCodes& FixedBlockCodes();

InflateStatus ReadDynamicBlockCodes(BitReader& bits, BlockCodes& codes);

}  // namespace pack::codec
