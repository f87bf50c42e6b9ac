// Single records: in-place rewrites and appends to the index, and key lookups.
//
// A record write first rewrites the header, the key block file and the split list file, then
// one 592-byte record: an entry's own at its recordOffset, or the last entry's appended at
// 292 + 592 * (count - 1), which is the end of the index while the list mirrors the file.
// It needs an existing index file; IndexSave is what creates one.
#include "core/TinyMap.h"
#include "pack/PackCtrl.h"
#include "platform/FileSystem.h"

namespace pack {
namespace {

namespace fmt = index_format;

constexpr const char16_t* kIndexPattern = u"%s\\%s.idx";
constexpr int kRecordWriteLine = 532;

bool OnRecordGrid(uint32_t offset) {
  return offset >= fmt::kHeaderSize && (offset - fmt::kHeaderSize) % fmt::kRecordSize == 0;
}

}  // namespace

void PackCtrl::RecordWrite(PkgFileInfo* entry) {
  // Every change of an entry comes through here, whether or not its record reaches the file.
  m_indexChanged = true;
  const core::Tinystr path = PackFilePath(kIndexPattern);
  const std::string gamePath = Narrow(path);
  platform::File index;
  if (platform::GetPathKind(gamePath) == platform::PathKind::kFile) {
    index = platform::File::Open(gamePath, platform::File::Mode::kReadWrite);
  }
  if (!index.IsOpen()) {
    MessagePost(path.View());
    return;
  }
  if (m_entries.Count() == 0) {
    MessageFormat(u"PkgFileInfoList = %d LINE=%d", m_entries.Count(), kRecordWriteLine);
    return;
  }
  HeaderWrite(index);
  if (entry == nullptr) {
    entry = m_entries[m_entries.Count() - 1];
    entry->recordOffset = fmt::RecordPosition(static_cast<uint32_t>(m_entries.Count() - 1));
  }
  if (!OnRecordGrid(entry->recordOffset)) {
    MessageFormat(u"%s record offset %u out of range", entry->name, entry->recordOffset);
    return;
  }
  RecordBytes record;
  RecordEncode(*entry, record);
  if (!index.WriteAllAt(record, sizeof record, entry->recordOffset)) MessagePost(path.View());
}

PkgFileInfo* PackCtrl::FileFind(const char16_t* path) {
  core::Tinystr key(path ? path : u"");
  key.PathNormalize();
  const auto* node = m_keyMap.Find(key.Text());
  return node ? node->value : nullptr;
}

void PackCtrl::KeyInsert(PkgFileInfo* entry) {
  const core::Tinystr key = EntryKey(*entry);
  if (auto* node = m_keyMap.FindOrInsert(key.Text())) node->value = entry;
}

}  // namespace pack
