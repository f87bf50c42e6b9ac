// The index file, loaded and saved whole.
//
// "pkg.idx" is a 292-byte header (zero bytes, "PackVer01" at 260, the format flag 1 at 288;
// ignored on load) followed by 592-byte records, one per entry, record i at 292 + 592 * i
// (IndexFormat.h, PkgFileInfo.cc). A load takes every whole record, deleted ones included,
// and ignores a truncated last one. Each entry's recordOffset is set to where its record
// really lies, so a damaged offset field can never send a later in-place write over the
// header or far past the end of the file.
//
// Between saves, records reach the index in batches (PackRecords.cc); a save writes them all.
// A save never truncates the live index: it first puts the appended split bytes on the disk,
// then writes header and live records to "pkg.idx.new" beside it, flushes that to disk, renames
// it over "pkg.idx" and flushes the folder. A crash or a failed write at any point leaves either
// the old or the new index, whole, and no record of it names bytes the disk does not hold. The new
// record offsets reach the entries only once the rename succeeded.
//
// The controller notes whether a save would change anything (IndexChanged): a successful save,
// or a load of a file with a whole header, no deleted record, every record's offset field
// naming its place and no torn tail, clears the note; every record write, new split or
// different header read from a package sets it.
#include <cstring>
#include <memory>
#include <new>

#include "pack/ByteOrder.h"
#include "pack/PackCtrl.h"
#include "platform/FileSystem.h"
#include "platform/FolderSyncBatch.h"

namespace pack {
namespace {

namespace fmt = index_format;

constexpr const char16_t* kIndexPattern = u"%s\\%s.idx";
constexpr const char16_t* kIndexTempPattern = u"%s\\%s.idx.new";
// Records read or written per system call.
constexpr size_t kChunkRecords = 256;

}  // namespace

bool PackCtrl::IndexLoad() {
  // What was added or removed since the last save is in the file before it is read again.
  if (RecordsPending()) RecordsFlush();
  WriteFilesClose();
  const bool loaded = IndexRead();
  RecordsWritten();
  return loaded;
}

bool PackCtrl::IndexRead() {
  EntriesFree();
  m_appendSyncFailed = false;  // no record in memory names the bytes of a failed sync now
  m_indexChanged = true;
  const core::Tinystr path = PackFilePath(kIndexPattern);
  platform::File index = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  if (!index.IsOpen()) {
    MessagePost(path.View());
    m_keyMap.Clear();
    return false;
  }
  // Whether a save would write the file back as it is.
  bool asSaved = HeaderRead(index);
  m_keyMap.Clear();

  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkRecords * fmt::kRecordSize]);
  if (!chunk) return true;
  uint64_t position = fmt::kHeaderSize;
  while (m_entries.Count() < kMaxEntries) {
    const int64_t got = index.ReadAt(chunk.get(), kChunkRecords * fmt::kRecordSize, position);
    const size_t records = got > 0 ? static_cast<size_t>(got) / fmt::kRecordSize : 0;
    asSaved = asSaved && got >= 0 && static_cast<size_t>(got) % fmt::kRecordSize == 0;
    for (size_t i = 0; i < records && m_entries.Count() < kMaxEntries; ++i) {
      PkgFileInfo* entry = new PkgFileInfo;
      if (entry == nullptr) return true;
      RecordDecode(chunk.get() + i * fmt::kRecordSize, entry);
      const uint32_t offset = fmt::RecordPosition(static_cast<uint32_t>(m_entries.Count()));
      asSaved = asSaved && !entry->IsDeleted() && entry->recordOffset == offset;
      entry->recordOffset = offset;
      if (!m_entries.Append(entry)) {
        delete entry;
        return true;
      }
      KeyInsert(entry);
    }
    if (records < kChunkRecords) break;
    position += records * fmt::kRecordSize;
  }
  if (m_entries.Count() == kMaxEntries) {
    MessageFormat(u"%s holds more than %d records; the rest is ignored", path, kMaxEntries);
    asSaved = false;
  }
  m_indexChanged = !asSaved;
  return true;
}

bool PackCtrl::HeaderRead(platform::File& index) {
  const bool whole =
      index.ReadAt(m_header, sizeof m_header, 0) == static_cast<int64_t>(sizeof m_header);
  SplitListRead();
  return whole;
}

void PackCtrl::PackageHeaderAdopt(const uint8_t* head) {
  // A save writes this header (a package's, as reading one always took it): the index changes
  // only when it differs.
  if (std::memcmp(m_header, head, sizeof m_header) != 0) {
    std::memcpy(m_header, head, sizeof m_header);
    m_indexChanged = true;
  }
}

bool PackCtrl::HeaderWrite(platform::File& index) {
  const bool written = index.WriteAllAt(m_header, sizeof m_header, 0);
  KeyBlockWrite();
  SplitListWrite();
  return written;
}

bool PackCtrl::IndexSave() {
  const core::Tinystr path = PackFilePath(kIndexPattern);
  const core::Tinystr temp = PackFilePath(kIndexTempPattern);
  platform::File index = platform::File::Open(Narrow(temp), platform::File::Mode::kWrite);
  if (!index.IsOpen()) {
    MessagePost(temp.View());
    BuffersRelease();
    return false;
  }
  std::unique_ptr<uint32_t[]> offsets(new (std::nothrow) uint32_t[m_entries.Count() + 1]);
  bool saved = offsets && AppendedDataSync() && HeaderWrite(index) &&
               RecordsWrite(index, offsets.get()) && index.Sync() && index.Close();
  saved = saved && platform::RenameFile(Narrow(temp), Narrow(path)) == 0;
  if (saved) {
    // The new name is on the disk before anything that trusts the saved index is written.
    platform::FolderSyncBatch folders;
    folders.AddFolderOf(Narrow(path));
    folders.SyncAll();
    for (int32_t i = 0; i < m_entries.Count(); ++i) m_entries[i]->recordOffset = offsets[i];
    DeletedEntriesDrop();
    RecordsWritten();
    m_indexFile.Close();  // the index it held was replaced
    m_indexChanged = false;
  } else {
    MessagePost(path.View());
    index.Close();
    platform::RemoveFile(Narrow(temp));
  }
  BuffersRelease();
  return saved;
}

// Writes the live entries from offset 292 on, each record carrying its new offset, which is
// also stored in offsets[i] for entry i (deleted entries keep their old one).
bool PackCtrl::RecordsWrite(platform::File& index, uint32_t* offsets) {
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkRecords * fmt::kRecordSize]);
  if (!chunk) return false;
  m_indexPos = fmt::kHeaderSize;
  uint64_t flushedTo = m_indexPos;
  size_t pending = 0;
  for (int32_t i = 0; i < m_entries.Count(); ++i) {
    const PkgFileInfo& entry = *m_entries[i];
    offsets[i] = entry.recordOffset;
    if (entry.IsDeleted()) continue;
    offsets[i] = m_indexPos;
    uint8_t* record = chunk.get() + pending * fmt::kRecordSize;
    RecordEncode(entry, record);
    StoreLe32(record + fmt::kRecordOffsetOffset, m_indexPos);
    m_indexPos += fmt::kRecordSize;
    if (++pending == kChunkRecords) {
      if (!index.WriteAllAt(chunk.get(), pending * fmt::kRecordSize, flushedTo)) return false;
      flushedTo = m_indexPos;
      pending = 0;
    }
  }
  return pending == 0 || index.WriteAllAt(chunk.get(), pending * fmt::kRecordSize, flushedTo);
}

// After a save the list mirrors the new file again: deleted entries go, and the keys are
// rebuilt as a load of that file would build them.
void PackCtrl::DeletedEntriesDrop() {
  int32_t kept = 0;
  for (int32_t i = 0; i < m_entries.Count(); ++i) {
    PkgFileInfo* entry = m_entries[i];
    m_entries[i] = nullptr;
    if (entry->IsDeleted()) {
      delete entry;
    } else {
      m_entries[kept++] = entry;
    }
  }
  m_entries.SetCount(kept);
  m_keyMap.Clear();
  for (PkgFileInfo* entry : m_entries) KeyInsert(entry);
}

}  // namespace pack
