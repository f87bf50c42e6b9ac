// Flushing folder entries to the disk: a rename or removal is durable only once the folder that
// holds the entry is flushed (fsync of the folder), as a file's bytes are only once the file is.
//
// SyncFolder() flushes one folder, `path` taken literally (absolute or working-folder-relative).
// FolderSyncBatch gathers the folders of the entries a session renamed or removed and flushes
// each once, so that a thousand renames into one folder cost one flush, done before anything that
// claims those entries (an installed-state list, a history line) is written. A folder noted
// through a game path brings the folders above it (up to the working folder) along: the session
// may have created them, and a new folder's own entry lives in its parent.
//
// A failed flush is a storage failure (StorageFault.h, operation "flush") and is returned as an
// errno value or false; the renames it covered are not undone. FolderSyncBatch is not
// thread-safe: one owner (a session) uses it from one thread. SyncFolder is thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// 0 or an errno value.
int SyncFolder(const std::string& path);
// Flushes everything written to the file system that holds `path` (syncfs): the bytes and names
// of many files in one wait instead of one each. 0 or an errno value.
int SyncFileSystemOf(const std::string& path);

class FolderSyncBatch {
 public:
  // Notes the folder that holds game path `entryGamePath` (resolved as GamePath.h does) and,
  // for a relative path, each folder above it up to the working folder.
  void AddFolderOf(std::string_view entryGamePath);
  // Flushes each noted folder once and forgets them; false when one failed
  // (the others are still flushed).
  bool SyncAll();

 private:
  std::vector<std::string> m_folders;  // resolved paths, each once
};

}  // namespace platform
