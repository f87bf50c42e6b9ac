// FILELIST, one entry of a file list, and FileListMap, the keyed and ordered lists the patch
// session works on: g_NewFileList (the lists just fetched from the server, emptied before each
// fetch) and g_OldFileList (the installed state: the "_old" lists plus every file stored since,
// never emptied while the process lives).
//
// Entries are keyed by their name's path key (core::Tinystr::PathNormalize) and kept in
// insertion order. Inserting a key that is present replaces the values of the entry already
// there (size, time, name and crc): the entry keeps its place and the list gets no second one,
// so a translate list's line overrides the main list's line of the same file.
//
// A FileListMap owns its entries (the list owns them; the map only points at them). Not
// thread-safe: the two process-wide maps belong to the session's worker thread while a session
// runs, and to nobody else.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/List.h"
#include "core/NedAllocatedObject.h"
#include "core/TinyMap.h"
#include "core/Tinystr.h"

namespace patch {

struct FILELIST : core::NedAllocatedObject {
  int32_t size = 0;    // file length in bytes
  int64_t time = 0;    // modification time, seconds since 1970-01-01 UTC
  core::Tinystr name;  // relative path as written in the list
  uint32_t crc = 0;    // CRC-32C of the file's bytes
};

class FileListMap {
 public:
  FileListMap() = default;
  ~FileListMap() { Clear(); }
  FileListMap(const FileListMap&) = delete;
  FileListMap& operator=(const FileListMap&) = delete;

  // Adds the entry under the path key of its name, or replaces the values of the entry that
  // holds that key. False only when memory runs out (the map is then unchanged).
  bool Insert(const FILELIST& entry);
  // The same from the values of one list line: only a new entry allocates (the entry, its
  // name and its key).
  bool Insert(std::u16string_view name, int32_t size, int64_t time, uint32_t crc);
  // The entry whose key is the path key of `name`, or null. Allocates nothing for a plain
  // name (PathKeyBuffer.h).
  FILELIST* Find(const char16_t* name);
  // Deletes every entry, from the last to the first.
  void Clear();

  int32_t Count() const { return m_entries.Count(); }
  const core::List<FILELIST*>& Entries() const { return m_entries; }

 private:
  core::TinyMap<FILELIST*> m_map;
  core::List<FILELIST*> m_entries;  // owned, in insertion order
};

// The process-wide lists of the patch session.
extern FileListMap g_NewFileList;
extern FileListMap g_OldFileList;

}  // namespace patch
