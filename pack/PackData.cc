// Adding files to the data split files and reading them back.
//
// Split n is "pkg%03d.pkg" beside the index: stored streams end to end, nothing else
// (SplitFileFormat.h). A file is added by compressing it whole (level 1 with fast compression,
// else 9) and appending the stream to the first split below 10240000 stored bytes; its record
// follows in the next batch of records (PackRecords.cc), after a data sync of the split. The split
// file stays open from one add to the next, and is synced when the appends move on to the next.
// Appending never rewrites split data; bytes of removed entries stay as dead space.
//
// Reading trusts nothing in a record: the split number must name a split of the list, the
// stream (dataOffset, storedSize) must lie inside the split file, and the size must be one the
// stream can produce (SizeFitsStream), before a byte is allocated or read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/PackEntryReader.h"
#include "pack/SplitFileFormat.h"
#include "pack/codec/StreamCodec.h"

namespace pack {
namespace {

namespace sff = split_file_format;

constexpr uint32_t kMinOutCapacity = 15;
constexpr const char16_t* kNoMemory =
    u"Failed Allocating Memory in PackCtrl::CompressionBufSizeSet()";
constexpr const char16_t* kDecompressError = u"%s File Decompress to mem Error\n";
constexpr const char16_t* kOutOfRange = u"%s record does not fit split %d";

}  // namespace

bool PackCtrl::CompressionBufSizeSet(uint32_t outCapacity, uint32_t inLength) {
  const bool in = InBufReserve(inLength);
  uint64_t wanted = outCapacity != 0 ? outCapacity : 3ull * inLength + 32;
  wanted = std::max<uint64_t>(wanted, kMinOutCapacity);
  if (wanted > std::numeric_limits<uint32_t>::max()) wanted = 0;
  if (wanted != m_outSize || !m_outBuf) {
    m_outBuf.reset(wanted != 0 ? new (std::nothrow) uint8_t[wanted] : nullptr);
  }
  m_outSize = static_cast<uint32_t>(wanted);
  if (!m_outBuf) {
    MessagePost(kNoMemory);
    m_outSize = 0;
    return false;
  }
  std::memset(m_outBuf.get(), 0, 4);
  return in;
}

// The input buffer only grows: a pack check reads thousands of entries through it. Its
// contents are always replaced by a read before use, so it is not cleared.
bool PackCtrl::InBufReserve(uint32_t length) {
  if (m_inBuf && m_inSize >= length) return true;
  m_inBuf.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(length, 1)]);
  m_inSize = m_inBuf ? length : 0;
  if (!m_inBuf) MessagePost(kNoMemory);
  return m_inBuf != nullptr;
}

void PackCtrl::BuffersRelease() {
  m_inBuf.reset();
  m_inSize = 0;
  m_outBuf.reset();
  m_outSize = 0;
  m_writeFile.Close();
  m_readFile.Close();
  m_readSplitNo = 0;
}

bool PackCtrl::FileAdd(const uint8_t* data, uint32_t length, const char16_t* path, int64_t time) {
  const uint32_t crc = core::CCrc32().Crc32cBuffer(data, length);
  return EntryAdd(data, length, crc, nullptr, 0, path, time);
}

bool PackCtrl::FileAddPackage(const uint8_t* data, uint32_t length, uint32_t crc,
                              const uint8_t* storedStream, uint32_t storedStreamLength,
                              const char16_t* path, int64_t time) {
  // An empty file may come without bytes: its stream is made here, as FileAdd makes it.
  const bool keep = length != 0 && data != nullptr && storedStream != nullptr;
  return EntryAdd(data, length, crc, keep ? storedStream : nullptr, keep ? storedStreamLength : 0,
                  path, time);
}

bool PackCtrl::EntryAdd(const uint8_t* data, uint32_t length, uint32_t crc, const uint8_t* stream,
                        uint32_t streamLength, const char16_t* path, int64_t time) {
  if (!EntryAdmit(path, length, length != 0 && data == nullptr)) return false;
  if (stream == nullptr) {
    if (!StreamEncode(data, length, path)) {
      BuffersRelease();
      return false;
    }
    stream = m_outBuf.get();
    streamLength = m_outSize;
  }
  const int32_t splitNo = SplitSelect();
  if (splitNo == 0 || !StreamAppend(splitNo, stream, streamLength)) {
    const int error = errno;  // the caller's message tells why the write failed
    BuffersRelease();
    errno = error;
    return false;
  }
  const bool recorded = EntryRecord(splitNo, length, crc, streamLength, path, time);
  BuffersRelease();
  return recorded;
}

bool PackCtrl::EntryAdmit(const char16_t* path, uint32_t length, bool dataMissing) {
  core::Tinystr key(path ? path : u"");
  key.PathNormalize();
  core::Tinystr folder, drive, name;
  core::FileMgr::PathSplit(key.Text(), &folder, &drive, &name);
  if (FileExistCheck(key.Text())) {
    core::Tinystr where(drive);
    where.Append(folder.Text());
    MessageFormat(u"%s is exist", where);
    BuffersRelease();
    return false;
  }
  if (length > sff::kMaxEntrySize ||
      core::ToNarrow(name.View()).size() >= index_format::kTextFieldSize ||
      core::ToNarrow(folder.View()).size() >= index_format::kTextFieldSize || dataMissing) {
    MessageFormat(u"%s can't be stored", key);
    BuffersRelease();
    return false;
  }
  return true;
}

bool PackCtrl::EntryRecord(int32_t splitNo, uint32_t length, uint32_t crc, uint32_t streamLength,
                           const char16_t* path, int64_t time) {
  core::Tinystr key(path ? path : u"");
  key.PathNormalize();
  core::Tinystr folder, drive, name;
  core::FileMgr::PathSplit(key.Text(), &folder, &drive, &name);
  PkgFileInfo* entry = new PkgFileInfo;
  if (entry == nullptr || !m_entries.Append(entry)) {
    delete entry;
    m_appendFile.Truncate(m_writePos);
    return false;
  }
  const int32_t count = m_entries.Count();
  const int32_t before = count > 1 ? m_entries[count - 2]->seqNo : -1;
  entry->seqNo = before < 0 ? 0 : std::min(before, std::numeric_limits<int32_t>::max() - 1) + 1;
  entry->dataOffset = m_writePos;
  entry->recordOffset = index_format::RecordPosition(static_cast<uint32_t>(count - 1));
  entry->storedSize = streamLength;
  entry->crc = crc;
  entry->size = length;
  entry->timeCreate = entry->timeAccess = entry->timeWrite = time;
  entry->attrib = index_format::kArchiveAttrib;
  entry->name = core::ToNarrow(name.View());
  entry->dir = core::ToNarrow(folder.View());
  entry->reserved = 0;
  entry->splitNo = splitNo;
  m_writePos += streamLength;
  m_splits[splitNo - 1]->storedBytes += streamLength;

  core::Tinystr entryKey(folder);
  entryKey.Append(name.Text());
  if (auto* node = m_keyMap.FindOrInsert(entryKey.Text())) node->value = entry;
  RecordPending(entry, streamLength);
  return true;
}

bool PackCtrl::StreamEncode(const uint8_t* data, uint32_t length, const char16_t* path) {
  // Three times the input plus 32 bytes always holds the stream. The input is compressed
  // where the caller holds it.
  if (!CompressionBufSizeSet(static_cast<uint32_t>(3ull * length + 32), 0)) return false;
  const uint8_t none = 0;
  size_t storedLength = m_outSize;
  const int rc = StreamCompress(m_outBuf.get(), &storedLength, length != 0 ? data : &none, length,
                                StreamLevel());
  if (rc != kStreamOk || storedLength > std::numeric_limits<uint32_t>::max()) {
    MessageFormat(u"%s compress has error", path ? path : u"");
    return false;
  }
  m_outSize = static_cast<uint32_t>(storedLength);
  return true;
}

bool PackCtrl::AppendFileOpen(int32_t splitNo) {
  if (!m_appendFile.IsOpen() || m_appendSplitNo != splitNo) {
    // A split is let go once it is full: its bytes go to the disk now, not with the batch.
    if (!AppendedDataSync()) return false;
    m_appendFile =
        platform::File::Open(Narrow(SplitPath(splitNo)), platform::File::Mode::kReadWrite);
    m_appendSplitNo = m_appendFile.IsOpen() ? splitNo : 0;
  }
  // The file's own size, not a remembered one: the tail logic may have cut it since.
  const int64_t splitSize = m_appendFile.IsOpen() ? m_appendFile.Size() : -1;
  if (splitSize < 0 || splitSize > std::numeric_limits<uint32_t>::max()) return false;
  m_writePos = static_cast<uint32_t>(splitSize);
  return true;
}

bool PackCtrl::StreamAppend(int32_t splitNo, const uint8_t* stream, uint32_t length) {
  if (!AppendFileOpen(splitNo)) return false;
  // The stream must also fit the 32-bit offsets of the records.
  if (length > std::numeric_limits<uint32_t>::max() - m_writePos) {
    MessageFormat(u"%s can't write", SplitPath(splitNo));
    errno = EFBIG;
    return false;
  }
  if (!m_appendFile.WriteAllAt(stream, length, m_writePos)) {
    const int error = errno;
    m_appendFile.Truncate(m_writePos);
    MessageFormat(u"%s can't write", SplitPath(splitNo));
    errno = error;
    return false;
  }
  m_appendUnsynced = true;
  // The batch's data sync then waits for bytes already on their way, not for all of them.
  m_appendFile.StartWriteBack(m_writePos, length);
  return true;
}

bool PackCtrl::FileExistCheck(const char16_t* key) {
  auto* node = m_keyMap.Find(key);
  if (node == nullptr || node->value == nullptr) return false;
  if (!node->value->IsDeleted()) return true;
  m_keyMap.Remove(key);
  return false;
}

int32_t PackCtrl::SplitSelect() {
  for (int32_t i = 0; i < m_splits.Count(); ++i) {
    if (m_splits[i]->storedBytes < sff::kSplitFillLimit) return i + 1;
  }
  if (m_splits.Count() >= sff::kMaxSplitNo) return 0;
  PkgSplitInfo* split = new PkgSplitInfo;
  if (split == nullptr || !m_splits.Append(split)) {
    delete split;
    return 0;
  }
  split->splitNo = m_splits.Count();
  m_indexChanged = true;  // the split list a save writes has grown
  return split->splitNo;
}

bool PackCtrl::EntryOpen(const PkgFileInfo& entry) {
  if (entry.IsDeleted() || entry.splitNo < 1 || entry.splitNo > m_splits.Count()) return false;
  // Entries of one split usually follow each other: its file stays open between them.
  if (!m_readFile.IsOpen() || m_readSplitNo != entry.splitNo) {
    m_readFile =
        platform::File::Open(Narrow(SplitPath(entry.splitNo)), platform::File::Mode::kRead);
    m_readSplitNo = m_readFile.IsOpen() ? entry.splitNo : 0;
    m_readSplitSize = m_readFile.IsOpen() ? m_readFile.Size() : -1;
  }
  if (!m_readFile.IsOpen()) return false;
  const uint64_t streamEnd = uint64_t{entry.dataOffset} + entry.storedSize;
  if (m_readSplitSize < 0 || streamEnd > static_cast<uint64_t>(m_readSplitSize) ||
      !sff::SizeFitsStream(entry.size, entry.storedSize)) {
    MessageFormat(kOutOfRange, entry.name, entry.splitNo);
    return false;
  }
  return true;
}

// The stream goes through the input buffer and decompresses straight into `dest`.
bool PackCtrl::EntryDecode(const PkgFileInfo& entry, uint8_t* dest, uint32_t capacity) {
  if (!InBufReserve(entry.storedSize) ||
      m_readFile.ReadAt(m_inBuf.get(), entry.storedSize, entry.dataOffset) !=
          static_cast<int64_t>(entry.storedSize)) {
    return false;
  }
  uint8_t none = 0;  // the codec wants somewhere to write even when nothing is wanted
  size_t produced = dest ? capacity : 0;
  const int rc = StreamDecompress(dest ? dest : &none, &produced, m_inBuf.get(), entry.storedSize);
  if (rc != kStreamOk) MessageFormat(kDecompressError, entry.name);
  return rc == kStreamOk && produced == entry.size;
}

bool PackCtrl::FileRead(const PkgFileInfo* entry, uint8_t* dest, uint32_t capacity) {
  const bool read = entry != nullptr && EntryOpen(*entry) && EntryDecode(*entry, dest, capacity);
  BuffersRelease();
  return read;
}

bool PackCtrl::FileCrcGet(const char16_t* path, uint32_t* crc) {
  const PkgFileInfo* entry = FileFind(path);
  if (entry == nullptr) return false;
  if (!sff::SizeFitsStream(entry->size, entry->storedSize)) {
    MessageFormat(kOutOfRange, entry->name, entry->splitNo);
    return false;
  }
  // The reader decodes into buffers it does not clear first (a pass over every page of a large
  // file) and counts what a damaged stream or an unreadable split leaves as zeros.
  PackEntryReader reader(*this, entry->splitNo);
  const PackEntryReader::Checksum sum = reader.EntryCrc(*entry);
  if (const std::u16string message = PackEntryReader::Message(sum.status, *entry);
      !message.empty()) {
    MessagePost(message);
  }
  if (sum.status == PackEntryReader::Status::kNoMemory) return false;
  *crc = sum.crc;
  return true;
}

}  // namespace pack
