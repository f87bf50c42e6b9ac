#include "patch/FileListMap.h"

#include <new>

namespace patch {

FileListMap g_NewFileList;
FileListMap g_OldFileList;

namespace {

core::Tinystr PathKey(const char16_t* name) {
  core::Tinystr key(name);
  key.PathNormalize();
  return key;
}

void CopyValues(const FILELIST& from, FILELIST* to) {
  to->size = from.size;
  to->time = from.time;
  to->name = from.name;
  to->crc = from.crc;
}

}  // namespace

bool FileListMap::Insert(const FILELIST& entry) {
  const core::Tinystr key = PathKey(entry.name.Text());
  if (auto* present = m_map.Find(key.Text())) {
    CopyValues(entry, present->value);
    return true;
  }
  auto* fresh = new (std::nothrow) FILELIST;
  if (fresh == nullptr) return false;
  CopyValues(entry, fresh);
  if (!m_entries.Append(fresh)) {
    delete fresh;
    return false;
  }
  auto* node = m_map.FindOrInsert(key.Text());
  if (node == nullptr) {
    m_entries.RemoveAt(m_entries.Count() - 1);
    delete fresh;
    return false;
  }
  node->value = fresh;
  return true;
}

FILELIST* FileListMap::Find(const char16_t* name) {
  const core::Tinystr key = PathKey(name);
  auto* node = m_map.Find(key.Text());
  return node ? node->value : nullptr;
}

void FileListMap::Clear() {
  m_map.Clear();
  core::DeleteAll(m_entries);
}

}  // namespace patch
