#include "platform/FolderSyncBatch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/GamePath.h"
#include "platform/PathFolder.h"
#include "platform/StorageFault.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

// The folder part of `path` ("." for a bare name, "/" for a name at the root); "" when `path`
// is a folder that has no parent to name ("." or "/").
std::string ParentOf(const std::string& path) {
  if (path.empty() || path == "." || path == "/") return "";
  return FolderOf(path);
}

}  // namespace

int SyncFolder(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = fd.IsValid() ? 0 : errno;
  if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
  if (error != 0) NoteStorageFailure(error, path, "flush");
  return error;
}

int SyncFileSystemOf(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = fd.IsValid() ? 0 : errno;
  if (error == 0 && ::syncfs(fd.Get()) != 0) error = errno;
  if (error != 0) NoteStorageFailure(error, path, "flush");
  return error;
}

void FolderSyncBatch::AddFolderOf(std::string_view entryGamePath) {
  std::string path = ResolveGamePath(entryGamePath);
  while (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0)
    path.resize(path.size() - 2);
  const bool relative = !path.empty() && path.front() != '/';
  for (std::string folder = ParentOf(path); !folder.empty();
       folder = relative ? ParentOf(folder) : "") {
    if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) break;
    m_folders.push_back(folder);
  }
}

bool FolderSyncBatch::SyncAll() {
  bool synced = true;
  for (const std::string& folder : m_folders) synced = SyncFolder(folder) == 0 && synced;
  m_folders.clear();
  return synced;
}

}  // namespace platform
