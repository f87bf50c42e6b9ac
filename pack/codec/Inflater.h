// Decodes raw deflate data with the 64 KiB window and 32 distance codes of the stored stream.
//
// Reads from [in, in + inSize) and writes to [out, out + outCapacity), whole buffer to whole
// buffer. The result gives how far decoding got: on kOk, the bytes of deflate data (up to the
// end of the final block's last byte) and the bytes written; on failure, the bytes written so
// far (they stay in the destination). Never reads or writes outside the two buffers, whatever
// the input. Reentrant: all state lives on the caller's stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/codec/InflateStatus.h"

namespace pack::codec {

struct InflateResult {
  InflateStatus status;
  size_t inputUsed;
  size_t outputSize;
};

InflateResult Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity);

}  // namespace pack::codec
