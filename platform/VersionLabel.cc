/*
 * Finds one named section in an ELF image and turns its key and value texts into a VersionLabel.
 * Both ways in, a span of bytes or an opened file, wrap their source in a bounds-checking read
 * callback and hand it to an ElfWalker, so the parsing is the same for both. Find() has to settle
 * the layout and byte order from the identification bytes first, because Field() and ReadSection()
 * depend on them. It then goes from the section table to the table of names to the matching
 * section, and ParseLabel() fills the caller's label only once the whole section has parsed.
 */
#include "platform/VersionLabel.h"

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "platform/File.h"

namespace platform {
namespace {

using Result = VersionLabelResult;

// Reads `size` bytes at `offset` into `out`; false when they are not all in the file.
using ReadAtFn = std::function<bool(uint64_t offset, size_t size, uint8_t* out)>;

// The field positions of one ELF class, taken from <elf.h>'s structures.
struct Layout {
  size_t headerSize;
  size_t shoff, shoffSize;
  size_t shentsize, shnum, shstrndx;
  size_t shdrSize;
  // Positions inside a section header. wordSize is the width of its offset and size fields, while
  // name, type and link take 4 bytes in both classes.
  size_t name, type, offset, size, link, wordSize;
};

// Filled by position, so the order must follow Layout's members; the two bare numbers are
// shoffSize and wordSize.
constexpr Layout kElf32 = {sizeof(Elf32_Ehdr),
                           offsetof(Elf32_Ehdr, e_shoff),
                           4,
                           offsetof(Elf32_Ehdr, e_shentsize),
                           offsetof(Elf32_Ehdr, e_shnum),
                           offsetof(Elf32_Ehdr, e_shstrndx),
                           sizeof(Elf32_Shdr),
                           offsetof(Elf32_Shdr, sh_name),
                           offsetof(Elf32_Shdr, sh_type),
                           offsetof(Elf32_Shdr, sh_offset),
                           offsetof(Elf32_Shdr, sh_size),
                           offsetof(Elf32_Shdr, sh_link),
                           4};
constexpr Layout kElf64 = {sizeof(Elf64_Ehdr),
                           offsetof(Elf64_Ehdr, e_shoff),
                           8,
                           offsetof(Elf64_Ehdr, e_shentsize),
                           offsetof(Elf64_Ehdr, e_shnum),
                           offsetof(Elf64_Ehdr, e_shstrndx),
                           sizeof(Elf64_Shdr),
                           offsetof(Elf64_Shdr, sh_name),
                           offsetof(Elf64_Shdr, sh_type),
                           offsetof(Elf64_Shdr, sh_offset),
                           offsetof(Elf64_Shdr, sh_size),
                           offsetof(Elf64_Shdr, sh_link),
                           8};

// The section header fields the walker uses, wide enough for either class.
struct Section {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

class ElfWalker {
 public:
  ElfWalker(ReadAtFn readAt, uint64_t fileSize)
      : m_readAt(std::move(readAt)), m_fileSize(fileSize) {}

  Result Find(VersionLabel* label);

 private:
  // Builds the value from its most significant byte down, whatever the host's own byte order. With
  // the little-endian bytes 34 12 and size 2, i = 0 takes byte 1 (0x12) and i = 1 takes byte 0
  // (0x34), which gives 0x1234. `size` must not exceed 8, or the top bytes are shifted out.
  uint64_t Field(const uint8_t* at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      const size_t byte = m_bigEndian ? i : size - 1 - i;
      value = (value << 8) | at[byte];
    }
    return value;
  }
  bool ReadSection(uint64_t index, Section* section) const;
  Result ParseLabel(const Section& section, VersionLabel* label) const;
  bool NameIs(const Section& names, uint32_t nameOffset) const;

  ReadAtFn m_readAt;
  uint64_t m_fileSize;
  // Null until Find() has read the ELF class, so ReadSection() must not run before that.
  const Layout* m_layout = nullptr;
  bool m_bigEndian = false;
  uint64_t m_shoff = 0;
  uint64_t m_shentsize = 0;
};

bool ElfWalker::ReadSection(uint64_t index, Section* section) const {
  // Sized for the larger 64-bit header, so a 32-bit one fits too.
  uint8_t raw[sizeof(Elf64_Shdr)];
  const Layout& l = *m_layout;
  // Entries lie m_shentsize apart, which may be more than the structure's own size; only the part
  // Layout describes is read.
  if (!m_readAt(m_shoff + index * m_shentsize, l.shdrSize, raw)) return false;
  section->name = static_cast<uint32_t>(Field(raw + l.name, 4));
  section->type = static_cast<uint32_t>(Field(raw + l.type, 4));
  section->offset = Field(raw + l.offset, l.wordSize);
  section->size = Field(raw + l.size, l.wordSize);
  section->link = static_cast<uint32_t>(Field(raw + l.link, 4));
  return true;
}

bool ElfWalker::NameIs(const Section& names, uint32_t nameOffset) const {
  constexpr size_t kLength = sizeof(kVersionLabelSection);  // with its NUL
  // The first test keeps the subtraction from wrapping. Since the NUL is compared too, a longer
  // name that merely begins with the wanted text does not match.
  if (nameOffset >= names.size || names.size - nameOffset < kLength) return false;
  uint8_t text[kLength];
  if (!m_readAt(names.offset + nameOffset, kLength, text)) return false;
  return std::memcmp(text, kVersionLabelSection, kLength) == 0;
}

Result ElfWalker::ParseLabel(const Section& section, VersionLabel* label) const {
  // A SHT_NOBITS section occupies no bytes in the file, so there is nothing to read at its offset.
  // The size cap also keeps the read within the stack buffer below.
  if (section.type == SHT_NOBITS || section.size == 0 || section.size > kMaxVersionLabelBytes) {
    return Result::kMalformed;
  }
  uint8_t bytes[kMaxVersionLabelBytes];
  const size_t size = static_cast<size_t>(section.size);
  if (!m_readAt(section.offset, size, bytes)) return Result::kMalformed;
  // This last NUL is what stops the string_view constructors below, which search for a terminator,
  // from running past the bytes read.
  if (bytes[size - 1] != 0) return Result::kMalformed;
  VersionLabel found;
  size_t at = 0;
  while (at < size) {
    const std::string_view key(reinterpret_cast<const char*>(bytes + at));
    // Moves past the text and its NUL: "FileVersion" at 0 has 11 characters, so its value starts
    // at 12, and a value "1.2" puts the next key at 16.
    at += key.size() + 1;
    if (key.empty()) continue;                  // alignment padding
    if (at >= size) return Result::kMalformed;  // a key without its value
    const std::string_view value(reinterpret_cast<const char*>(bytes + at));
    at += value.size() + 1;
    // When a key occurs twice the later value wins; a key that does not occur leaves its text
    // empty and the result is still kOk.
    if (key == "FileVersion") found.fileVersion = value;
    if (key == "InternalName") found.internalName = value;
  }
  *label = std::move(found);
  return Result::kOk;
}

Result ElfWalker::Find(VersionLabel* label) {
  uint8_t ident[EI_NIDENT];
  if (!m_readAt(0, EI_NIDENT, ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    return Result::kNotElf;
  }
  if (ident[EI_CLASS] == ELFCLASS32) {
    m_layout = &kElf32;
  } else if (ident[EI_CLASS] == ELFCLASS64) {
    m_layout = &kElf64;
  } else {
    return Result::kNotElf;
  }
  if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return Result::kNotElf;
  m_bigEndian = ident[EI_DATA] == ELFDATA2MSB;

  const Layout& l = *m_layout;
  uint8_t header[sizeof(Elf64_Ehdr)];
  if (!m_readAt(0, l.headerSize, header)) return Result::kMalformed;
  m_shoff = Field(header + l.shoff, l.shoffSize);
  m_shentsize = Field(header + l.shentsize, 2);
  uint64_t count = Field(header + l.shnum, 2);
  uint64_t namesIndex = Field(header + l.shstrndx, 2);
  if (m_shoff == 0) return Result::kNoLabel;  // no section table at all
  // Besides refusing entries too small for the structure, this rules out a zero divisor and a
  // wrapping subtraction in the table size check below.
  if (m_shentsize < l.shdrSize || m_shoff >= m_fileSize) return Result::kMalformed;

  // Counts too large for the header live in the first section header.
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Section first;
    if (!ReadSection(0, &first)) return Result::kMalformed;
    if (count == 0) count = first.size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.link;
  }
  // A count that is still zero is refused here as well, since no index is below it.
  if (count > kMaxElfSections || namesIndex >= count) return Result::kMalformed;
  // Counts the whole entries that fit behind the table's start: a 1000-byte file with m_shoff 360
  // and 64-byte entries has room for 640 / 64 = 10, so a count of 11 is refused.
  if ((m_fileSize - m_shoff) / m_shentsize < count) return Result::kMalformed;

  Section names;
  if (!ReadSection(namesIndex, &names)) return Result::kMalformed;
  // Compared by subtraction because offset + size could wrap. NameIs() relies on this and checks
  // only against names.size.
  if (names.offset > m_fileSize || names.size > m_fileSize - names.offset) {
    return Result::kMalformed;
  }
  // Entry 0 is reserved by the ELF format. The first section with the right name decides the
  // result, even when ParseLabel() refuses it.
  for (uint64_t i = 1; i < count; ++i) {
    Section section;
    if (!ReadSection(i, &section)) return Result::kMalformed;
    if (NameIs(names, section.name)) return ParseLabel(section, label);
  }
  return Result::kNoLabel;
}

}  // namespace

VersionLabelResult ParseVersionLabel(std::span<const uint8_t> file, VersionLabel* label) {
  const auto readAt = [file](uint64_t offset, size_t size, uint8_t* out) {
    if (offset > file.size() || size > file.size() - offset) return false;
    std::memcpy(out, file.data() + offset, size);
    return true;
  };
  return ElfWalker(readAt, file.size()).Find(label);
}

VersionLabelResult ReadVersionLabel(std::string_view path, VersionLabel* label) {
  File file = File::Open(path, File::Mode::kRead);
  const int64_t size = file.IsOpen() ? file.Size() : -1;
  if (size < 0) return Result::kUnreadable;
  bool ioError = false;
  const auto readAt = [&](uint64_t offset, size_t count, uint8_t* out) {
    const uint64_t fileSize = static_cast<uint64_t>(size);
    if (offset > fileSize || count > fileSize - offset) return false;
    const int64_t got = file.ReadAt(out, count, offset);
    if (got != static_cast<int64_t>(count)) {
      // A short read, for instance when the file shrank after Size(), is left to the walker to
      // judge; only a negative count is taken as an I/O error.
      ioError = got < 0;
      return false;
    }
    return true;
  };
  const Result result = ElfWalker(readAt, static_cast<uint64_t>(size)).Find(label);
  // The I/O error outranks the walker's result, because NameIs() treats a failed read as a name
  // that differs and the search could otherwise end in kNoLabel.
  return ioError ? Result::kUnreadable : result;
}

VersionLabelResult ReadOwnVersionLabel(VersionLabel* label) {
  return ReadVersionLabel("/proc/self/exe", label);
}

}  // namespace platform
