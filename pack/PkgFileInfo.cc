// The 592-byte index record and its entry, reader beside writer.
//
// A record is the entry's numbers at fixed little-endian offsets, the file name and folder as
// NUL-terminated 8-bit texts in two 260-byte fields, and three reserved zero words. Bytes 24 to
// 319 have the layout of a 64-bit-time file-find record (attributes, three times, size, name).
#include "pack/PkgFileInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/TextCodec.h"
#include "pack/ByteOrder.h"

namespace pack {
namespace {

namespace fmt = index_format;

std::string TextFieldRead(const uint8_t* field) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, fmt::kTextFieldSize));
}

// Keeps room for the NUL; the rest of the field is zero.
void TextFieldWrite(uint8_t* field, const std::string& text) {
  const size_t length = std::min(text.size(), fmt::kTextFieldSize - 1);
  std::memset(field, 0, fmt::kTextFieldSize);
  std::memcpy(field, text.data(), length);
}

}  // namespace

void RecordDecode(const uint8_t* record, PkgFileInfo* entry) {
  entry->seqNo = static_cast<int32_t>(LoadLe32(record + fmt::kSeqNoOffset));
  entry->dataOffset = LoadLe32(record + fmt::kDataOffsetOffset);
  entry->recordOffset = LoadLe32(record + fmt::kRecordOffsetOffset);
  entry->storedSize = LoadLe32(record + fmt::kStoredSizeOffset);
  entry->crc = LoadLe32(record + fmt::kCrcOffset);
  entry->attrib = LoadLe32(record + fmt::kAttribOffset);
  entry->timeCreate = static_cast<int64_t>(LoadLe64(record + fmt::kTimeCreateOffset));
  entry->timeAccess = static_cast<int64_t>(LoadLe64(record + fmt::kTimeAccessOffset));
  entry->timeWrite = static_cast<int64_t>(LoadLe64(record + fmt::kTimeWriteOffset));
  entry->size = LoadLe32(record + fmt::kSizeOffset);
  entry->name = TextFieldRead(record + fmt::kNameOffset);
  entry->dir = TextFieldRead(record + fmt::kDirOffset);
  entry->reserved = LoadLe32(record + fmt::kReservedOffset);
  entry->splitNo = static_cast<int32_t>(LoadLe32(record + fmt::kSplitNoOffset));
}

void RecordEncode(const PkgFileInfo& entry, uint8_t* record) {
  std::memset(record, 0, fmt::kRecordSize);
  StoreLe32(record + fmt::kSeqNoOffset, static_cast<uint32_t>(entry.seqNo));
  StoreLe32(record + fmt::kDataOffsetOffset, entry.dataOffset);
  StoreLe32(record + fmt::kRecordOffsetOffset, entry.recordOffset);
  StoreLe32(record + fmt::kStoredSizeOffset, entry.storedSize);
  StoreLe32(record + fmt::kCrcOffset, entry.crc);
  StoreLe32(record + fmt::kAttribOffset, entry.attrib);
  StoreLe64(record + fmt::kTimeCreateOffset, static_cast<uint64_t>(entry.timeCreate));
  StoreLe64(record + fmt::kTimeAccessOffset, static_cast<uint64_t>(entry.timeAccess));
  StoreLe64(record + fmt::kTimeWriteOffset, static_cast<uint64_t>(entry.timeWrite));
  StoreLe32(record + fmt::kSizeOffset, entry.size);
  TextFieldWrite(record + fmt::kNameOffset, entry.name);
  TextFieldWrite(record + fmt::kDirOffset, entry.dir);
  StoreLe32(record + fmt::kReservedOffset, entry.reserved);
  StoreLe32(record + fmt::kSplitNoOffset, static_cast<uint32_t>(entry.splitNo));
}

core::Tinystr EntryKey(const PkgFileInfo& entry) {
  return core::Tinystr(EntryKeyBuffer(entry).Text());
}

std::u16string_view EntryKeyBuffer::Widen(const PkgFileInfo& entry) {
  const auto ascii = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  };
  const size_t length = entry.dir.size() + entry.name.size();
  if (length <= std::size(m_ascii) && ascii(entry.dir) && ascii(entry.name)) {
    // UTF-8 text that is ASCII widens unit for unit.
    std::copy(entry.dir.begin(), entry.dir.end(), m_ascii);
    std::copy(entry.name.begin(), entry.name.end(), m_ascii + entry.dir.size());
    return {m_ascii, length};
  }
  m_other = core::ToWide(entry.dir) + core::ToWide(entry.name);
  return m_other;
}

}  // namespace pack
