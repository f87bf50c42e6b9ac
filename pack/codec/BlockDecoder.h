// Decodes the symbols of one compressed deflate block (after its header) up to and including
// the end-of-block code.
//
// Output goes to [out.next, out.end); matches may reach back to out.begin. Returns kCorrupt for
// a literal/length code 286/287, an unusable code or a distance before out.begin, kTruncated
// when the input ends first, kOutputFull when the block does not fit (bytes that fit are
// written). Never reads outside the input or writes outside [out.begin, out.end).
#pragma once

#include <cstdint>

#include "pack/codec/BitReader.h"
#include "pack/codec/BlockCodes.h"
#include "pack/codec/InflateStatus.h"

namespace pack::codec {

struct InflateOutput {
  uint8_t* begin;
  uint8_t* next;
  uint8_t* end;
};

InflateStatus DecodeBlockData(BitReader& bits, InflateOutput& out, const BlockCodes& codes);

}  // namespace pack::codec
