// Record writes to the index between saves, and key lookups.
//
// Records of added and removed entries are written in batches: once kFlushChanges entries
// changed or kFlushBytes stream bytes were appended since the last flush, before every load, at
// the controller's end, and by every save.
// A flush rewrites the header, the key block file and the split list file, then each removed
// entry's record at its recordOffset, then the records of the entries added since, at
// 292 + 592 * i, which is the end of the index while the list mirrors the file. Streams are
// always in their split, and on the disk (AppendedDataSync: one data sync per batch, and one as
// the appends leave a full split), before their record is written; a process killed in between
// leaves split bytes no record accounts for, which the next start cuts back (PackTails.cc) and
// whose files it fetches again. It needs an existing index file; IndexSave is what creates one.
#include <algorithm>
#include <memory>
#include <new>

#include "core/PathKeyBuffer.h"
#include "core/TinyMap.h"
#include "pack/PackCtrl.h"
#include "platform/FileSystem.h"

namespace pack {
namespace {

namespace fmt = index_format;

constexpr const char16_t* kIndexPattern = u"%s\\%s.idx";
constexpr int kRecordWriteLine = 532;
// A batch: few enough that a stop loses little, enough that a flush costs little per file.
constexpr int32_t kFlushChanges = 64;
constexpr uint64_t kFlushBytes = 16u << 20;
constexpr int32_t kChunkRecords = 256;

bool OnRecordGrid(uint32_t offset) {
  return offset >= fmt::kHeaderSize && (offset - fmt::kHeaderSize) % fmt::kRecordSize == 0;
}

}  // namespace

void PackCtrl::RecordPending(PkgFileInfo* entry, uint32_t streamBytes) {
  // Every change of an entry comes through here, whether or not its record reaches the file.
  m_indexChanged = true;
  // Entries past m_recordsWritten go out whole with the next flush anyway.
  if (entry->recordOffset < fmt::RecordPosition(static_cast<uint32_t>(m_recordsWritten))) {
    m_removedPending.push_back(entry);
  }
  m_bytesPending += streamBytes;
  if (++m_changesPending >= kFlushChanges || m_bytesPending >= kFlushBytes) RecordsFlush();
}

void PackCtrl::RecordsWritten() {
  m_recordsWritten = m_entries.Count();
  m_removedPending.clear();
  m_changesPending = 0;
  m_bytesPending = 0;
}

// Only before a read of the index: the records of unsynced bytes are let go with it.
void PackCtrl::WriteFilesClose() {
  m_appendFile.Close();
  m_appendSplitNo = 0;
  m_appendUnsynced = false;
  m_indexFile.Close();
}

bool PackCtrl::AppendedDataSync() {
  if (m_appendSyncFailed) return false;
  if (!m_appendUnsynced) return true;
  m_appendUnsynced = false;
  m_appendSyncFailed = !m_appendFile.DataSync();
  return !m_appendSyncFailed;
}

bool PackCtrl::RecordsFlush() {
  m_changesPending = 0;
  m_bytesPending = 0;
  if (!RecordsPending()) return true;
  const core::Tinystr path = PackFilePath(kIndexPattern);
  if (!m_indexFile.IsOpen()) {
    const std::string gamePath = Narrow(path);
    if (platform::GetPathKind(gamePath) == platform::PathKind::kFile) {
      m_indexFile = platform::File::Open(gamePath, platform::File::Mode::kReadWrite);
    }
  }
  if (!m_indexFile.IsOpen()) {
    MessagePost(path.View());
    return false;
  }
  if (m_entries.Count() == 0) {
    MessageFormat(u"PkgFileInfoList = %d LINE=%d", m_entries.Count(), kRecordWriteLine);
    return false;
  }
  if (!AppendedDataSync()) {
    MessagePost(path.View());
    return false;
  }
  bool written = HeaderWrite(m_indexFile);
  RecordBytes record;
  for (const PkgFileInfo* entry : m_removedPending) {
    if (!OnRecordGrid(entry->recordOffset)) {
      MessageFormat(u"%s record offset %u out of range", entry->name, entry->recordOffset);
      continue;
    }
    RecordEncode(*entry, record);
    written = m_indexFile.WriteAllAt(record, sizeof record, entry->recordOffset) && written;
  }
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkRecords * fmt::kRecordSize]);
  written = written && chunk != nullptr;
  for (int32_t first = m_recordsWritten; written && first < m_entries.Count();
       first += kChunkRecords) {
    const int32_t count = std::min(kChunkRecords, m_entries.Count() - first);
    for (int32_t i = 0; i < count; ++i) {
      PkgFileInfo* entry = m_entries[first + i];
      entry->recordOffset = fmt::RecordPosition(static_cast<uint32_t>(first + i));
      RecordEncode(*entry, chunk.get() + static_cast<size_t>(i) * fmt::kRecordSize);
    }
    written = m_indexFile.WriteAllAt(chunk.get(), static_cast<size_t>(count) * fmt::kRecordSize,
                                     fmt::RecordPosition(static_cast<uint32_t>(first)));
  }
  if (!written) {
    MessagePost(path.View());
    return false;
  }
  RecordsWritten();
  return true;
}

PkgFileInfo* PackCtrl::FileFind(const char16_t* path) {
  const core::PathKeyBuffer key(path);
  const auto* node = m_keyMap.Find(key.Text());
  return node ? node->value : nullptr;
}

void PackCtrl::KeyInsert(PkgFileInfo* entry) {
  const EntryKeyBuffer key(*entry);
  if (auto* node = m_keyMap.FindOrInsert(key.Text())) node->value = entry;
}

}  // namespace pack
