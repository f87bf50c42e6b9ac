/*
 * Writes a synthetic game folder whose file sizes and compressibility follow a fixed table.
 * GenerateGame walks the groups, draws a size for each file and hands it to one Writer, which
 * fills the file with random slices of two pools built once. Sizes and slice offsets come from the
 * same fixed-seed generator, so repeated runs of one build give the same tree, while a change to
 * one group also alters the files after it.
 */
#include "bench/session/GameTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace session_bench {
namespace {

namespace fs = std::filesystem;

enum class Content { kText, kHalfNoise, kNoise };

// One group of similar files: "<folder>/<name pattern with %04d>", sizes log-uniform between
// the two bounds. Folders with "%02d" spread the group over `folders` subfolders.
struct FileGroup {
  const char* folder;
  int folders;
  const char* name;
  int count;
  uint32_t minBytes;
  uint32_t maxBytes;
  Content content;
};

// Decimal units, unlike the pools below, which are powers of two.
constexpr uint32_t KB = 1000;
constexpr uint32_t MB = 1000 * 1000;

// 19,997 files in groups and 3 in the game folder: 20,000.
constexpr FileGroup kGroups[] = {
    {"data/db", 1, "table_%04d.tbl", 600, 2 * KB, 80 * KB, Content::kText},
    {"data/script", 1, "quest_%04d.lua", 600, 1 * KB, 30 * KB, Content::kText},
    {"data/effect/fx%02d", 10, "effect_%04d.eff", 1400, 1 * KB, 20 * KB, Content::kHalfNoise},
    {"data/model/set%02d", 40, "mesh_%04d.nif", 5000, 1 * KB, 50 * KB, Content::kHalfNoise},
    {"data/model/big", 1, "actor_%04d.nif", 900, 50 * KB, 400 * KB, Content::kHalfNoise},
    {"data/texture/tex%02d", 30, "tex_%04d.dds", 3000, 10 * KB, 200 * KB, Content::kHalfNoise},
    {"data/texture/large", 1, "atlas_%04d.dds", 80, 1 * MB, 4 * MB, Content::kHalfNoise},
    {"map/zone%02d", 20, "tile_%04d.nif", 4000, 5 * KB, 50 * KB, Content::kHalfNoise},
    {"map/terrain", 1, "terrain_%04d.hgt", 20, 1 * MB, 3 * MB, Content::kHalfNoise},
    {"map", 1, "map.nif", 1, 8 * MB, 8 * MB, Content::kHalfNoise},
    {"ui/icons", 1, "icon_%04d.tga", 2400, 1 * KB, 50 * KB, Content::kHalfNoise},
    {"ui", 1, "Frame_%04d.DDS", 300, 50 * KB, 500 * KB, Content::kHalfNoise},
    {"sound", 1, "sfx_%04d.wav", 1656, 10 * KB, 200 * KB, Content::kNoise},
    {"bgm", 1, "theme_%04d.ogg", 40, 2 * MB, 6 * MB, Content::kNoise},
};

// Pools the files take slices of: noise that does not compress, and text that compresses
// about threefold. Each file takes its slices at its own offsets.
constexpr size_t kNoisePool = 16u << 20;
constexpr size_t kTextPool = 8u << 20;

// The fixed start state makes the pool the same on each run. Its size is a multiple of 8, so the
// last eight-byte step ends exactly at the end.
std::string NoisePool() {
  std::string pool(kNoisePool, '\0');
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < pool.size(); i += 8) {
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    // Shifting the bytes out lowest first keeps the pool independent of the machine's byte order.
    for (int b = 0; b < 8; ++b) pool[i + b] = static_cast<char>(z >> (8 * b));
  }
  return pool;
}

std::string TextPool() {
  static constexpr std::string_view kWords[] = {
      "texture ", "mesh ",  "bone ", "anim ",    "sound ",    "quest ",  "npc ",    "item ",
      "=",        "0.5 ",   "1024 ", "true\r\n", "false\r\n", "[node] ", "\t",      "{\r\n",
      "}\r\n",    "alpha ", "beta ", "sword ",   "shield ",   "potion ", "shader ", "uv "};
  std::mt19937 random(20261215);
  std::string pool;
  pool.reserve(kTextPool + 16);
  while (pool.size() < kTextPool) pool += kWords[random() % std::size(kWords)];
  // The last word may run past the end by a few bytes, which the spare 16 reserved above hold
  // without a reallocation; the excess is cut here.
  pool.resize(kTextPool);
  return pool;
}

// Creates or overwrites one file and returns true only when all bytes were written and the close
// succeeded.
bool WriteAll(const fs::path& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close() stands first so that the descriptor is released after a short write too; it can also
  // report a write error that came late.
  return close(fd) == 0 && done == bytes.size();
}

class Writer {
 public:
  explicit Writer(const fs::path& root) : m_root(root), m_noise(NoisePool()), m_text(TextPool()) {}

  bool Write(const std::string& relative, uint32_t size, Content content) {
    m_bytes.clear();
    // For mixed content the noise comes first and the text takes the odd byte: 1001 bytes are 500
    // of noise and 501 of text.
    const size_t noise = content == Content::kNoise       ? size
                         : content == Content::kHalfNoise ? size / 2
                                                          : 0;
    Append(m_noise, noise);
    Append(m_text, size - noise);
    const fs::path path = m_root / relative;
    std::error_code ignored;
    // The error can be ignored because a missing folder makes the open in WriteAll fail.
    fs::create_directories(path.parent_path(), ignored);
    return WriteAll(path, m_bytes);
  }

  std::mt19937_64& Random() { return m_random; }

 private:
  void Append(const std::string& pool, size_t length) {
    while (length > 0) {
      // A slice is at most half the pool, so the offset range below is never zero and large slices
      // still start at varied places. From the 8,388,608-byte text pool, 5,000,000 bytes would
      // take two slices: 4,194,304 and 805,696.
      const size_t part = std::min(length, pool.size() / 2);
      m_bytes.append(pool, m_random() % (pool.size() - part), part);
      length -= part;
    }
  }

  fs::path m_root;
  std::string m_noise;
  std::string m_text;
  std::string m_bytes;
  std::mt19937_64 m_random{1};
};

std::string Format(const char* pattern, int number) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

}  // namespace

// Needs a positive `divisor` and a non-null `size`. Stops at the first file that fails; `size`
// then counts that file as well, since it is updated before the write. Files already in `root`
// under other names stay.
bool GenerateGame(const fs::path& root, int divisor, GameTreeSize* size) {
  Writer writer(root);
  *size = {};
  auto add = [&](const std::string& relative, uint32_t bytes, Content content) {
    size->files += 1;
    size->bytes += bytes;
    return writer.Write(relative, bytes, content);
  };
  for (const FileGroup& group : kGroups) {
    // Drawing evenly between the logarithms favours small files: between 1 KB and 50 KB the median
    // is about 7 KB, where an even draw of sizes would give 25.5 KB.
    const double low = std::log(static_cast<double>(group.minBytes));
    const double high = std::log(static_cast<double>(group.maxBytes));
    // Each group keeps at least one file: with divisor 100, 600 tables become 6 and 40 themes,
    // which divide to 0, become 1.
    const int count = std::max(1, group.count / divisor);
    for (int i = 0; i < count; ++i) {
      const double draw = std::uniform_real_distribution<double>(low, high)(writer.Random());
      const uint32_t bytes = static_cast<uint32_t>(std::exp(draw));
      // File 41 of the mesh group lands in "data/model/set01/mesh_0041.nif", as 41 % 40 is 1.
      // Patterns without a placeholder ignore the number.
      const std::string relative =
          Format(group.folder, i % group.folders) + "/" + Format(group.name, i);
      if (!add(relative, bytes, group.content)) return false;
    }
  }
  return add("Game.bin", 6 * MB, Content::kHalfNoise) &&
         add("client.ini", 2 * KB, Content::kText) && add("readme.txt", 3 * KB, Content::kText);
}

}  // namespace session_bench
