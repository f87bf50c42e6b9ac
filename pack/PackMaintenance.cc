// Removing entries and the pack check.
//
// A removal marks the entry deleted (seqNo -1) and rewrites its record in place; when its split
// number names a split, its key is dropped, its crc cleared and the split marked dirty. The
// data stays in its split, and the record stays in the index until the next save.
//
// The pack check reloads the index, reads every entry back through one reusable buffer (grown
// to 1.5 times the largest entry met), keeping the split file open and the stream buffer from
// one entry to the next, removes each one that is empty, unreadable, or whose
// bytes do not match their CRC-32C, then saves and reloads the index.
#include <memory>
#include <new>

#include "core/CCrc32.h"
#include "pack/PackCtrl.h"

namespace pack {
namespace {

constexpr const char16_t* kCheckExtractDir = u".\\pkg";
constexpr int32_t kPhaseStart = 3;
constexpr int32_t kPhaseEntry = 0;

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
  RecordWrite(entry);
  return true;
}

bool PackCtrl::PackCheck() {
  m_extractDir.Assign(kCheckExtractDir);
  IndexLoad();
  if (m_progress) m_progress(0, 0, kPhaseStart);
  const core::CCrc32 crc32;
  std::unique_ptr<uint8_t[]> buffer;
  uint64_t bufferSize = 0;
  for (int32_t i = 0; i < m_entries.Count(); ++i) {
    if (m_progress) m_progress(i, m_entries.Count(), kPhaseEntry);
    PkgFileInfo* entry = m_entries[i];
    bool sound = false;
    // The record is held to its split file before the buffer grows for it.
    if (entry->splitNo >= 1 && entry->size != 0 && !entry->name.empty() && EntryOpen(*entry)) {
      if (bufferSize < entry->size) {
        bufferSize = uint64_t{entry->size} * 3 / 2;
        buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
        if (!buffer) bufferSize = 0;
      }
      sound = buffer && EntryDecode(*entry, buffer.get(), entry->size) &&
              crc32.Crc32cBuffer(buffer.get(), entry->size) == entry->crc;
    }
    if (!sound) EntryRemove(EntryKey(*entry).Text(), entry);
  }
  buffer.reset();
  BuffersRelease();  // the split file and input buffer were kept from entry to entry
  const bool saved = IndexSave();
  return IndexLoad() && saved;
}

}  // namespace pack
