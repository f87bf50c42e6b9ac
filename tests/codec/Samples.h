// Deterministic sample inputs for the codec tests: the kinds of data a pack holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

struct Sample {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);
// Words from a small vocabulary with punctuation and line breaks.
std::vector<uint8_t> Text(size_t size, uint32_t seed);
// Structured records with counters, repeated fields, zero padding and some noise, like
// executables and game data tables.
std::vector<uint8_t> Records(size_t size, uint32_t seed);

// Text, records, random, zeros and mixes, from empty to a few megabytes.
std::vector<Sample> VariedSamples();

}  // namespace codec_test
