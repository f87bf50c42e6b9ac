// Arbitrary bytes as the server's delta index or as a delta. The first byte chooses: even, the
// rest is an index (which, when it parses, must write back to text that parses the same); odd,
// the next four bytes are the listed size (little-endian, held below 1 MiB) and the rest a delta
// applied to a fixed base into a buffer of exactly that size, so a write past it faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "patch/DeltaCodec.h"
#include "patch/DeltaIndex.h"

namespace {

// The seeds' deltas start from these bytes: value i * 7 mod 251 at offset i.
const std::vector<uint8_t>& Base() {
  static const std::vector<uint8_t> base = [] {
    std::vector<uint8_t> bytes(8192);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    return bytes;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    patch::DeltaIndex index;
    if (!patch::ParseDeltaIndex(text, &index).empty()) return 0;
    for (const patch::DeltaEntry& entry : index.entries) index.ForName(entry.name);
    patch::DeltaIndex again;
    if (!patch::ParseDeltaIndex(patch::FormatDeltaIndex(index), &again).empty() ||
        again.entries.size() != index.entries.size()) {
      std::abort();
    }
    return 0;
  }
  if (size < 5) return 0;
  const uint32_t listed = (uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 |
                           uint32_t{data[4]} << 24) %
                          (1u << 20);
  std::vector<uint8_t> out(listed);
  patch::ApplyDelta(Base(), std::span<const uint8_t>(data + 5, size - 5), listed, out);
  return 0;
}
