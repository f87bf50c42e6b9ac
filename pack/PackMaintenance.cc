// Removing entries and the pack check.
//
// A removal marks the entry deleted (seqNo -1); its record is rewritten in place with the next
// batch of records or save. When its split number names a split, its key is dropped, its crc
// cleared and the split marked dirty. The data stays in its split, and the record stays in the
// index until the next save.
//
// The pack check reloads the index, rebuilds a split list that disagrees with it
// (PackStructure.cc), reads every entry back on every core (ChecksumAhead: a
// reader per thread, its buffers grown to the largest entry met, its split file kept open from
// one entry to the next), removes in entry order each one that is empty, unreadable, or whose
// bytes do not match their CRC-32C, then saves and reloads the index.
#include <string>

#include "pack/ChecksumAhead.h"
#include "pack/PackCtrl.h"
#include "pack/PackEntryReader.h"

namespace pack {
namespace {

constexpr const char16_t* kCheckExtractDir = u".\\pkg";

// Empty and nameless entries, and those without a split, are removed without reading.
ChecksumJob CheckJob(const PkgFileInfo& entry) {
  ChecksumJob job;
  if (entry.splitNo >= 1 && entry.size != 0 && !entry.name.empty()) {
    job.kind = ChecksumJob::Kind::kEntry;
    job.entry = entry;
  }
  return job;
}

}  // namespace

bool PackCtrl::FileRemove(const char16_t* path, const char16_t* extractDir) {
  if (path == nullptr || *path == 0) return false;
  m_extractDir.Assign(extractDir ? extractDir : u"");
  core::Tinystr key(path);
  key.PathNormalize();
  const auto* node = m_keyMap.Find(key.Text());
  return EntryRemove(key.Text(), node ? node->value : nullptr);
}

bool PackCtrl::EntryRemove(const char16_t* key, PkgFileInfo* entry) {
  if (entry == nullptr) return false;
  entry->seqNo = index_format::kDeletedSeqNo;
  if (entry->splitNo >= 1 && entry->splitNo <= m_splits.Count()) {
    m_keyMap.Remove(key);
    m_splits[entry->splitNo - 1]->dirty = 1;
    entry->crc = 0;
  }
  RecordPending(entry, 0);
  return true;
}

bool PackCtrl::PackCheck() {
  m_extractDir.Assign(kCheckExtractDir);
  IndexLoad();
  // Entries are read through the split list: one that disagrees with the index is rebuilt first,
  // or a list cut short would cost every entry of the splits it misses.
  SplitListRepair();
  {
    const int32_t count = m_entries.Count();
    // The entries are read back on every core; progress, messages and removals follow here in
    // entry order. Jobs hold copies of the records, so a removal cannot race a reader. The
    // readers end with this block, before the save changes the pack.
    ChecksumAhead ahead(
        *this, count, [this](int32_t i) { return CheckJob(*m_entries[i]); }, nullptr);
    for (int32_t i = 0; i < count; ++i) {
      if (m_progress) m_progress(i, count);
      PkgFileInfo* entry = m_entries[i];
      const ChecksumResult& result = *ahead.Take(i);
      bool sound = false;
      if (result.job.kind == ChecksumJob::Kind::kEntry) {
        const std::u16string message = PackEntryReader::Message(result.value.status, *entry);
        if (!message.empty()) MessagePost(message);
        sound =
            result.value.status == PackEntryReader::Status::kOk && result.value.crc == entry->crc;
      }
      if (!sound) EntryRemove(EntryKeyBuffer(*entry).Text(), entry);
    }
  }
  const bool saved = IndexSave();
  return IndexLoad() && saved;
}

}  // namespace pack
