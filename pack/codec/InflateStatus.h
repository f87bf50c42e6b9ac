// Outcome of decoding raw deflate data; StreamCodec.cc maps it to the public result codes.
#pragma once

namespace pack::codec {

enum class InflateStatus {
  kOk,
  kCorrupt,     // invalid block, code or distance
  kTruncated,   // the input ended inside the deflate data
  kOutputFull,  // the destination is too small
};

}  // namespace pack::codec
