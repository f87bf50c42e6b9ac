// Decompresses arbitrary bytes into a destination whose size the first two input bytes choose
// (up to 1 MiB), in exactly sized heap buffers so that the sanitizers catch any access outside
// them. The result must be a documented code and the reported length within the destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pack/codec/StreamCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = (size_t{data[0]} << 12 | size_t{data[1]} << 4) & 0xFFFFF;
  const std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> out(capacity);
  size_t len = capacity;
  const int rc = pack::StreamDecompress(out.data(), &len, stream.data(), stream.size());
  if (rc != pack::kStreamOk && rc != pack::kStreamCorrupt && rc != pack::kStreamBufferTooSmall) {
    std::abort();
  }
  if (len > capacity) std::abort();
  return 0;
}
