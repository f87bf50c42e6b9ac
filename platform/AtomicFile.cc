#include "platform/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/FolderSyncBatch.h"
#include "platform/PathFolder.h"
#include "platform/StorageFault.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Flushes the folder entry of a rename. A failure here does not undo the rename; it is a
// storage failure all the same (SyncFolder notes it), so the session stops before anything
// claims the new contents.
void SyncFolderOf(const std::string& path) {
  SyncFolder(FolderOf(path));
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.IsValid()) {
    const int error = errno;
    NoteStorageFailure(error, temporary, "create");
    return error;
  }
  int error = 0;
  const char* operation = "write";
  if (fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), data) ||
      (operation = "flush", fsync(fd.Get()) != 0)) {
    error = errno ? errno : EIO;
  }
  // close() reports delayed write errors of some file systems.
  if (error == 0 && ::close(fd.Release()) != 0) error = errno;
  if (error == 0 && (operation = "move", rename(temporary.c_str(), path.c_str()) != 0)) {
    error = errno;
  }
  if (error != 0) {
    NoteStorageFailure(error, path, operation);
    unlink(temporary.c_str());
    return error;
  }
  SyncFolderOf(path);
  return 0;
}

int ReadWholeFile(const std::string& path, size_t maxBytes, std::string* out) {
  out->clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return errno;
  // Read straight into the result, sized by the file's length (one unit more, so the end is
  // seen in the same pass); files that report no length (/proc) grow it by doubling.
  const size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  struct stat info;
  size_t next = 8192;
  if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0) {
    next = static_cast<size_t>(info.st_size) + 1;
  }
  size_t filled = 0;
  for (;;) {
    if (filled == out->size()) {
      if (filled >= limit) {
        out->clear();
        return EFBIG;
      }
      out->resize(std::min(std::max(next, filled * 2), limit));
    }
    const ssize_t n = ::read(fd.Get(), out->data() + filled, out->size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      out->clear();
      return error;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  out->resize(filled);
  return 0;
}

}  // namespace platform
