/*
 * Generates each file from nothing but its size and a seed, so the same divisor gives the same
 * tree again. WriteOld builds the tree; WriteNew copies it and then reads, edits and rewrites
 * chosen files, finding them through the same Name() numbering. The old tree must therefore be
 * complete, and written with the same divisor, before WriteNew runs. Files that no edit touches
 * stay byte for byte as copied.
 */
#include "bench/delta/UpdateCorpus.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

namespace delta_bench {
namespace {

namespace fs = std::filesystem;

// A xorshift state of zero would stay zero for good; the added 12345 keeps seed 0, used by the
// first table, away from it.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(Next() >> 24);
    return bytes;
  }
};

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kTables = 40;
constexpr int kTextures = 20;
constexpr int kModels = 30;
constexpr int kPrograms = 5;
constexpr size_t kInstruction = 16;  // one "instruction" of a program: opcode, operands, address

// A folder that cannot be created is not reported here: the stream then fails to open and the
// check after the write catches it.
bool Write(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "delta_bench: %s: cannot be written\n", path.c_str());
  return static_cast<bool>(out);
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows of numbers: compressible text whose rows differ.
std::string Table(size_t size, uint32_t seed) {
  Noise noise(seed);
  std::string text;
  // Whole rows are added until the size is reached, then the text is cut, so the last row may end
  // in mid-number.
  for (size_t row = 0; text.size() < size; ++row) {
    text += std::to_string(row) + "\tname_" + std::to_string(noise.Next() % 5000);
    for (int column = 0; column < 10; ++column) text += "\t" + std::to_string(noise.Next() % 10000);
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

// Vertex-like records: a few varying bytes among repeated structure.
std::string Model(size_t size, uint32_t seed) {
  Noise noise(seed);
  std::string bytes(size, '\0');
  // Each 32-byte record has 12 noise bytes and then the fixed run 36, 39 ... 93. A tail shorter
  // than a record stays zero.
  for (size_t i = 0; i + 32 <= size; i += 32) {
    for (size_t j = 0; j < 32; ++j) {
      bytes[i + j] = j < 12 ? static_cast<char>(noise.Next() >> 24) : static_cast<char>(j * 3);
    }
  }
  return bytes;
}

// Instructions whose last four bytes are an absolute address into the program.
std::string Program(size_t size, uint32_t seed) {
  Noise noise(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + kInstruction <= size; i += kInstruction) {
    const uint32_t op = noise.Next();
    bytes[i] = static_cast<char>(op % 24);
    bytes[i + 1] = static_cast<char>((op >> 8) % 16);
    for (size_t j = 2; j < 12; ++j) bytes[i + j] = static_cast<char>(op >> 20 & 3);
    // Clearing the low four bits makes the address the start of an instruction: 1000 becomes 992.
    // It is stored lowest byte first, as Rebuilt reads it.
    const uint32_t address = static_cast<uint32_t>(noise.Next() % size) & ~15u;
    for (int b = 0; b < 4; ++b) bytes[i + 12 + b] = static_cast<char>(address >> (8 * b));
  }
  return bytes;
}

// The program rebuilt with `inserted` bytes of new code at `at`: every address past it moves.
std::string Rebuilt(std::string program, size_t at, size_t inserted, uint32_t seed) {
  // Both values are rounded down to whole instructions, or the insertion would split one and shift
  // the address fields off their 16-byte grid.
  at -= at % kInstruction;
  inserted -= inserted % kInstruction;
  // Addresses are patched before the insertion, so the loop sees only old instructions. With `at`
  // 2097152 and 4096 bytes inserted, address 2097152 becomes 2101248 while 2097136 stays.
  for (size_t i = 0; i + kInstruction <= program.size(); i += kInstruction) {
    uint32_t address = 0;
    // Without the uint8_t cast, a byte of 0x80 or more could sign-extend and spoil the higher
    // bits.
    for (int b = 0; b < 4; ++b) address |= uint32_t{uint8_t(program[i + 12 + b])} << (8 * b);
    if (address < at) continue;
    address += static_cast<uint32_t>(inserted);
    for (int b = 0; b < 4; ++b) program[i + 12 + b] = static_cast<char>(address >> (8 * b));
  }
  // The new code's own addresses lie below `inserted`, since Program draws them within the size it
  // is given.
  program.insert(at, Program(inserted, seed));
  return program;
}

std::string Name(const char* kind, int i, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/%s%03d.%s", kind, kind, i, extension);
  return name;
}

}  // namespace

bool WriteOld(const fs::path& folder, int divisor) {
  bool ok = true;
  for (int i = 0; i < kTables; ++i) {
    // After a failure `ok &&` skips generating as well as writing the remaining files. Seeds start
    // at a different hundred for each kind, so no two files share one.
    ok = ok && Write(folder / Name("tables", i, "tbl"), Table(2 * kMiB / divisor, i));
  }
  for (int i = 0; i < kTextures; ++i) {
    ok = ok && Write(folder / Name("textures", i, "dds"), Noise(100 + i).Bytes(4 * kMiB / divisor));
  }
  for (int i = 0; i < kModels; ++i) {
    ok = ok && Write(folder / Name("models", i, "nif"), Model(4 * kMiB / divisor, 200 + i));
  }
  for (int i = 0; i < kPrograms; ++i) {
    ok = ok && Write(folder / Name("bin", i, "bin"), Program(20 * kMiB / divisor, 300 + i));
  }
  for (int i = 0; i < 6; ++i) {
    ok = ok && Write(folder / Name("misc", i, "dat"), Table(100000 / divisor + 1000, 400 + i));
  }
  return ok;
}

bool WriteNew(const fs::path& oldFolder, const fs::path& folder, int divisor) {
  std::error_code ec;
  // Without an overwrite option the copy fails on a file that already exists, so `folder` must not
  // hold an earlier corpus.
  fs::copy(oldFolder, folder, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "delta_bench: copying %s: %s\n", oldFolder.c_str(), ec.message().c_str());
    return false;
  }
  bool ok = true;
  // 25 tables: 40 rows rewritten in place, each where it was.
  for (int i = 0; i < 25; ++i) {
    const fs::path path = folder / Name("tables", i, "tbl");
    std::string table = Read(path);
    Noise noise(500 + i);
    for (int row = 0; row < 40; ++row) {
      // The margin of 64 leaves room for the longest edit, five digits and a tab; the table must
      // be longer than that.
      const size_t at = noise.Next() % (table.size() - 64);
      const std::string edit = std::to_string(noise.Next() % 100000) + "\t";
      // Replacing as many bytes as the edit holds keeps the file's length, so nothing after it
      // moves.
      table.replace(at, edit.size(), edit);
    }
    ok = ok && Write(path, table);
  }
  // 3 textures replaced.
  for (int i = 0; i < 3; ++i) {
    ok = ok && Write(folder / Name("textures", i, "dds"), Noise(600 + i).Bytes(4 * kMiB / divisor));
  }
  // 15 models: a range inserted, another removed.
  for (int i = 0; i < 15; ++i) {
    const fs::path path = folder / Name("models", i, "nif");
    std::string model = Read(path);
    Noise noise(700 + i);
    model.insert(noise.Next() % model.size(), Model(64 * 1024 / divisor, 800 + i));
    // The cut starts in the first half, so the full length is there to remove. At divisor 1 the
    // model ends 32 KiB longer.
    model.erase(noise.Next() % (model.size() / 2), 32 * 1024 / divisor);
    ok = ok && Write(path, model);
  }
  // Every program rebuilt: 4 KiB of new code at a tenth.
  for (int i = 0; i < kPrograms; ++i) {
    const fs::path path = folder / Name("bin", i, "bin");
    const std::string program = Read(path);
    ok = ok && Write(path, Rebuilt(program, program.size() / 10, 4096, 900 + i));
  }
  // Two renamed, two removed, two added.
  fs::rename(folder / Name("misc", 0, "dat"), folder / Name("misc", 10, "dat"), ec);
  fs::rename(folder / Name("misc", 1, "dat"), folder / Name("misc", 11, "dat"), ec);
  fs::remove(folder / Name("misc", 2, "dat"), ec);
  fs::remove(folder / Name("misc", 3, "dat"), ec);
  ok = ok && Write(folder / Name("misc", 20, "dat"), Table(100000 / divisor + 1000, 1000));
  ok = ok && Write(folder / Name("misc", 21, "dat"), Table(100000 / divisor + 1000, 1001));
  return ok;
}

}  // namespace delta_bench
