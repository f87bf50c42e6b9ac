// A deliberately plain decoder of the stored stream for the tests: bit by bit, codes looked up
// by walking canonical code ranges, no tables and no speed. It checks the encoder independently
// of the codec's own decoder and reports which distance codes a stream uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codec_test {

struct ReferenceResult {
  std::vector<uint8_t> out;
  std::array<unsigned, 32> distanceCodeUses{};
  unsigned blocks[3] = {};  // stored, fixed, dynamic
};

// Decodes a whole stream (header, deflate data, Adler-32); nullopt if anything is wrong.
std::optional<ReferenceResult> ReferenceInflate(std::span<const uint8_t> stream);

}  // namespace codec_test
