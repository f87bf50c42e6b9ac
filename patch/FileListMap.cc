/*
 * Keeps file entries in two containers that share the same pointers: the map finds an entry by
 * key, the list owns it and holds the order. Both must change together, so Insert undoes the map
 * node when the list cannot take the entry.
 */
#include "patch/FileListMap.h"

#include <new>

#include "core/PathKeyBuffer.h"

namespace patch {

FileListMap g_NewFileList;
FileListMap g_OldFileList;

bool FileListMap::Insert(const FILELIST& entry) {
  return Insert(entry.name.View(), entry.size, entry.time, entry.crc);
}

bool FileListMap::Insert(std::u16string_view name, int32_t size, int64_t time, uint32_t crc) {
  const core::PathKeyBuffer key(name);
  auto* node = m_map.FindOrInsert(key.Text());
  if (node == nullptr) return false;
  FILELIST* target = node->value;
  if (target == nullptr) {
    // A new node: it gets its entry, or goes again.
    target = new (std::nothrow) FILELIST;
    // Deleting null does nothing, so one branch serves both failures.
    if (target == nullptr || !m_entries.Append(target)) {
      delete target;
      m_map.Remove(key.Text());
      return false;
    }
    node->value = target;
  }
  target->size = size;
  target->time = time;
  target->name.Assign(name);
  target->crc = crc;
  return true;
}

FILELIST* FileListMap::Find(const char16_t* name) {
  const core::PathKeyBuffer key(name);
  auto* node = m_map.Find(key.Text());
  return node ? node->value : nullptr;
}

void FileListMap::Clear() {
  // The map goes first, so no node is left pointing at a deleted entry.
  m_map.Clear();
  core::DeleteAll(m_entries);
}

}  // namespace patch
