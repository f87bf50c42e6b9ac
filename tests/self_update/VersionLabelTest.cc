// The version label reader over real executables built with a label, over other files, and
// over ELF bytes damaged one field at a time.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/VersionLabel.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::VersionLabel;
using Result = platform::VersionLabelResult;

// Parsing works on unsigned bytes, so the characters that were read are copied into a vector of
// them.
std::vector<uint8_t> ReadBytes(const char* path) {
  const std::string bytes = testing_support::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Takes each file through both entry points, by path and as bytes already in memory, and expects
// the same zone from both. The second launcher's zone is spelled out here instead of coming from
// the build's macro.
TEST(VersionLabelTest, ReadsTheLabelOfExecutables) {
  struct Case {
    const char* path;
    const char* fileVersion;
    const char* zone;
  } const kCases[] = {
      {RIGHT_ZONE_LAUNCHER, "9.8.7.6", LAUNCHER_ZONE_LABEL},
      {WRONG_ZONE_LAUNCHER, "9.8.7.6", "UpgradeClient EU"},
      // This test links the launcher's own label object.
      {"/proc/self/exe", LAUNCHER_FILE_VERSION, LAUNCHER_ZONE_LABEL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    VersionLabel label;
    // ASSERT ends the test on a failure, since the label's fields are worth comparing only after
    // kOk.
    ASSERT_EQ(platform::ReadVersionLabel(c.path, &label), Result::kOk);
    EXPECT_EQ(label.fileVersion, c.fileVersion);
    EXPECT_EQ(label.internalName, c.zone);
    const std::vector<uint8_t> bytes = ReadBytes(c.path);
    VersionLabel parsed;
    ASSERT_EQ(platform::ParseVersionLabel(bytes, &parsed), Result::kOk);
    EXPECT_EQ(parsed.internalName, c.zone);
  }
  VersionLabel own;
  ASSERT_EQ(platform::ReadOwnVersionLabel(&own), Result::kOk);
  EXPECT_EQ(own.internalName, LAUNCHER_ZONE_LABEL);
}

TEST(VersionLabelTest, FilesWithoutALabel) {
  const testing_support::TempFolder temp;  // the working folder
  temp.Write("not-elf.sh", "#!/bin/sh\nexit 0\n");
  // The three files fail at different stages: an ELF file without the section, a file that is not
  // ELF, and a path that cannot be opened. The relative names resolve in the folder made above.
  struct Case {
    const char* path;
    Result expected;
  } const kCases[] = {
      {"/bin/true", Result::kNoLabel},
      {"not-elf.sh", Result::kNotElf},
      {"no-such-file", Result::kUnreadable},
  };
  for (const Case& c : kCases) {
    VersionLabel label;
    EXPECT_EQ(platform::ReadVersionLabel(c.path, &label), c.expected) << c.path;
  }
}

// A 32-bit big-endian ELF file by hand: header, then the section names, the label and the
// section table (null, names, label).
std::vector<uint8_t> Elf32Msb(const std::string& label) {
  // The explicit length keeps the embedded NULs; construction from the bare literal would stop at
  // the first one. 1 + 9 + 1 + 17 + 1 = 29 bytes put .shstrtab at offset 1 and .launcher_version
  // at 11, the name offsets passed to `section` below.
  const std::string names = std::string("\0.shstrtab\0.launcher_version\0", 29);
  std::vector<uint8_t> out(sizeof(Elf32_Ehdr), 0);
  // Writes the most significant byte first whatever the host's order: 3 in two bytes is shifted by
  // 8, then by 0, and gives 00 03. It overwrites in place, so `out` must already hold `at` +
  // `size` bytes.
  const auto put = [&](size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      out[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
  };
  std::memcpy(out.data(), ELFMAG, SELFMAG);
  out[EI_CLASS] = ELFCLASS32;
  out[EI_DATA] = ELFDATA2MSB;
  out[EI_VERSION] = EV_CURRENT;
  // Each offset is the size so far, taken before its part is appended. The 52-byte header puts the
  // names at 52 and the label at 81; a 48-byte label then puts the table at 129, so the section
  // headers are not aligned.
  const uint32_t namesAt = static_cast<uint32_t>(out.size());
  out.insert(out.end(), names.begin(), names.end());
  const uint32_t labelAt = static_cast<uint32_t>(out.size());
  out.insert(out.end(), label.begin(), label.end());
  const uint32_t tableAt = static_cast<uint32_t>(out.size());
  // The zero fill makes entry 0 the null section, so only entries 1 and 2 are filled in below.
  out.resize(out.size() + 3 * sizeof(Elf32_Shdr), 0);
  put(offsetof(Elf32_Ehdr, e_shoff), tableAt, 4);
  put(offsetof(Elf32_Ehdr, e_shentsize), sizeof(Elf32_Shdr), 2);
  put(offsetof(Elf32_Ehdr, e_shnum), 3, 2);
  put(offsetof(Elf32_Ehdr, e_shstrndx), 1, 2);
  const auto section = [&](int index, uint32_t name, uint32_t offset, uint32_t size) {
    const size_t at = tableAt + index * sizeof(Elf32_Shdr);
    put(at + offsetof(Elf32_Shdr, sh_name), name, 4);
    // The names get the same type as the label, so a reader has to find them through e_shstrndx
    // and not by their type.
    put(at + offsetof(Elf32_Shdr, sh_type), SHT_PROGBITS, 4);
    put(at + offsetof(Elf32_Shdr, sh_offset), offset, 4);
    put(at + offsetof(Elf32_Shdr, sh_size), size, 4);
  };
  section(1, 1, namesAt, static_cast<uint32_t>(names.size()));
  section(2, 11, labelAt, static_cast<uint32_t>(label.size()));
  return out;
}

TEST(VersionLabelTest, ReadsA32BitBigEndianFileAndSkipsUnknownKeys) {
  // Keys and values alternate, each ended by a NUL. The literal is split before 1.2 because a NUL
  // escape followed directly by the digit 1 would be read as one octal escape.
  static constexpr char kLabel[] =
      "Comment\0x\0FileVersion\0"
      "1.2\0InternalName\0Zone Q\0\0";
  // sizeof counts the literal's own terminator as well, which makes 48 bytes and keeps the NULs
  // inside.
  const std::string label(kLabel, sizeof kLabel);
  VersionLabel parsed;
  ASSERT_EQ(platform::ParseVersionLabel(Elf32Msb(label), &parsed), Result::kOk);
  EXPECT_EQ(parsed.fileVersion, "1.2");
  EXPECT_EQ(parsed.internalName, "Zone Q");
}

// One field of a real executable changed, and the result expected.
TEST(VersionLabelTest, DamagedFilesGiveAResultNeverAFault) {
  const std::vector<uint8_t> good = ReadBytes(RIGHT_ZONE_LAUNCHER);
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  // Copied out instead of cast, as the byte vector promises no alignment for the struct. The
  // fields are then read in the host's byte order, so the launcher has to share it.
  Elf64_Ehdr header;
  std::memcpy(&header, good.data(), sizeof header);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  const auto shdrAt = [&](size_t index) { return header.e_shoff + index * header.e_shentsize; };
  Elf64_Shdr names;
  std::memcpy(&names, good.data() + shdrAt(header.e_shstrndx), sizeof names);
  // 0 can stand for "not found" because section 0 is the null section and the search starts at 1.
  // The loop ends on the first match, which leaves `label` holding that section's header for the
  // cases below.
  size_t labelIndex = 0;
  Elf64_Shdr label{};
  for (size_t i = 1; i < header.e_shnum && labelIndex == 0; ++i) {
    std::memcpy(&label, good.data() + shdrAt(i), sizeof label);
    // sh_name is an offset into the names section, not into the file, so both offsets are added.
    const char* name = reinterpret_cast<const char*>(good.data() + names.sh_offset + label.sh_name);
    if (std::strcmp(name, ".launcher_version") == 0) labelIndex = i;
  }
  ASSERT_NE(labelIndex, 0u);
  const size_t labelHeader = shdrAt(labelIndex);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    Result expected;
  };
  const auto set64 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
    std::memcpy(&b[at], &v, 8);
  };
  const auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
  };
  // The expected results follow how far reading gets. Ten bytes do not fill the 16-byte
  // identification, so the file is not ELF; 40 bytes do, but cut the 64-byte header, so it is
  // malformed. e_shnum as names index is one past the last section. A label that merely cannot be
  // found by name gives kNoLabel.
  const Case kCases[] = {
      {"cut inside the identification", [](auto& b) { b.resize(10); }, Result::kNotElf},
      {"unknown class", [](auto& b) { b[EI_CLASS] = 3; }, Result::kNotElf},
      {"unknown byte order", [](auto& b) { b[EI_DATA] = 0; }, Result::kNotElf},
      {"cut inside the header", [](auto& b) { b.resize(40); }, Result::kMalformed},
      {"section table past the end",
       [&](auto& b) { set64(b, offsetof(Elf64_Ehdr, e_shoff), b.size() + 1); }, Result::kMalformed},
      {"section table cut off", [&](auto& b) { b.resize(header.e_shoff + 8); }, Result::kMalformed},
      {"too many sections", [&](auto& b) { set16(b, offsetof(Elf64_Ehdr, e_shnum), 0xfffe); },
       Result::kMalformed},
      {"names index out of range",
       [&](auto& b) { set16(b, offsetof(Elf64_Ehdr, e_shstrndx), header.e_shnum); },
       Result::kMalformed},
      {"entries too small", [&](auto& b) { set16(b, offsetof(Elf64_Ehdr, e_shentsize), 8); },
       Result::kMalformed},
      {"label larger than its cap",
       [&](auto& b) { set64(b, labelHeader + offsetof(Elf64_Shdr, sh_size), 1u << 20); },
       Result::kMalformed},
      {"label past the end",
       [&](auto& b) { set64(b, labelHeader + offsetof(Elf64_Shdr, sh_offset), b.size() - 4); },
       Result::kMalformed},
      {"label without its last NUL", [&](auto& b) { b[label.sh_offset + label.sh_size - 1] = 'x'; },
       Result::kMalformed},
      {"name outside the names",
       [&](auto& b) { set64(b, labelHeader + offsetof(Elf64_Shdr, sh_name), names.sh_size); },
       Result::kNoLabel},
      {"section renamed", [&](auto& b) { b[names.sh_offset + label.sh_name + 1] = 'L'; },
       Result::kNoLabel},
  };
  // Each case damages a fresh copy, so changes do not add up and the offsets taken from the good
  // file stay right.
  for (const Case& c : kCases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    VersionLabel parsed;
    EXPECT_EQ(platform::ParseVersionLabel(bytes, &parsed), c.expected) << c.what;
  }
}

}  // namespace
