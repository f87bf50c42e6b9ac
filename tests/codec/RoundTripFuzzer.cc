// Compresses arbitrary input at levels 1 and 9 (and at the level the first byte picks) and
// decompresses it into a buffer of exactly its size: the bytes must come back unchanged, and
// one byte less of room must give the buffer error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pack/codec/StreamCodec.h"

namespace {

void RoundTrip(const uint8_t* data, size_t size, int level) {
  std::vector<uint8_t> stream(pack::StreamCompressBound(size));
  size_t streamLen = stream.size();
  if (pack::StreamCompress(stream.data(), &streamLen, data, size, level) != pack::kStreamOk) {
    std::abort();
  }
  stream.resize(streamLen);
  std::vector<uint8_t> out(size);
  size_t outLen = size;
  if (pack::StreamDecompress(out.data(), &outLen, stream.data(), stream.size()) !=
          pack::kStreamOk ||
      outLen != size || (size != 0 && std::memcmp(out.data(), data, size) != 0)) {
    std::abort();
  }
  if (size != 0) {
    std::vector<uint8_t> shorter(size - 1);
    outLen = shorter.size();
    if (pack::StreamDecompress(shorter.data(), &outLen, stream.data(), stream.size()) !=
        pack::kStreamBufferTooSmall) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip(data, size, 1);
  RoundTrip(data, size, 9);
  if (size != 0) RoundTrip(data + 1, size - 1, data[0] % 10);
  return 0;
}
