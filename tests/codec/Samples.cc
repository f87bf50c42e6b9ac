/*
 * Builds repeatable test inputs: the same size and seed always give the same bytes, so a failing
 * sample can be made again. Random bytes, text and records each run their own generator; the
 * latter two append whole units until the requested size is reached and then cut the excess.
 * VariedSamples calls them with fixed seeds and adds zeros, runs and a concatenation of unlike
 * stretches.
 */
#include "tests/codec/Samples.h"

#include <algorithm>

namespace codec_test {
namespace {

// xorshift32: fast, deterministic, good enough for test data.
struct Generator {
  // Must not be zero, because xorshift maps zero to zero and would stay there. Callers start it
  // with seed | 1, so seeds 4 and 5 give the same sequence.
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  Generator g{seed | 1};
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(g.Next() >> 24);
  return out;
}

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",   "moon",    "ridge",  "patch", "server", "launcher", "archive", "of",
      "a",     "file",    "stream", "game",  "window", "player",   "version", "and",
      "index", "package", "to",     "list",  "client", "data",     "is",      "checksum"};
  Generator g{seed | 1};
  std::vector<uint8_t> out;
  // The last pass adds at most an 8-letter word and one separator to size - 1 bytes, ending at
  // size + 8, so the buffer never regrows.
  out.reserve(size + 16);
  while (out.size() < size) {
    const char* w = kWords[g.Next() % std::size(kWords)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    const uint32_t r = g.Next() % 16;
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Records(size_t size, uint32_t seed) {
  Generator g{seed | 1};
  std::vector<uint8_t> out;
  out.reserve(size + 32);
  for (uint32_t n = 0; out.size() < size; ++n) {
    const uint32_t fields[] = {n, n * 8 + 0x400000, 0x00000008, 0, g.Next() % 97, 0xFFFFFFFF};
    for (uint32_t f : fields) {
      // Low byte first: record 1 begins 01 00 00 00, then 0x400008 as 08 00 40 00.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(f >> (8 * i)));
    }
    // Zero to 39 padding bytes after about one record in eight keep the 24-byte records from
    // holding a fixed stride.
    if (g.Next() % 8 == 0) out.insert(out.end(), g.Next() % 40, 0);
  }
  out.resize(size);
  return out;
}

std::vector<Sample> VariedSamples() {
  std::vector<Sample> s;
  for (size_t n : {0, 1, 2, 3, 4, 5, 257}) s.push_back({"text_" + std::to_string(n), Text(n, 7)});
  s.push_back({"zeros_1", std::vector<uint8_t>(1)});
  s.push_back({"zeros_100000", std::vector<uint8_t>(100000)});
  s.push_back({"zeros_2000000", std::vector<uint8_t>(2000000)});
  s.push_back({"random_65537", RandomBytes(65537, 3)});
  s.push_back({"random_2000000", RandomBytes(2000000, 4)});
  s.push_back({"text_32767", Text(32767, 5)});
  s.push_back({"text_65536", Text(65536, 6)});
  s.push_back({"text_400000", Text(400000, 8)});
  s.push_back({"records_300000", Records(300000, 9)});
  // Runs of one byte of many lengths, next to other data.
  std::vector<uint8_t> runs;
  // Lengths 1, 8, 15 up to 694 take the values 1, 2, 0 in turn, so neighbouring runs never merge.
  for (unsigned len = 1; len < 700; len += 7)
    runs.insert(runs.end(), len, static_cast<uint8_t>(len % 3));
  s.push_back({"runs", runs});
  // Switches between compressible and incompressible stretches; a repeat 40000 bytes back.
  const auto head = Text(20000, 10);
  // The head lies at offset 0 and again at 140000.
  s.push_back({"mixed", Concat({head, RandomBytes(70000, 11), Records(50000, 12), head,
                                std::vector<uint8_t>(3000, 0xFF), RandomBytes(5000, 13)})});
  return s;
}

}  // namespace codec_test
