#include "platform/InstanceLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>

#include "platform/FolderLock.h"

namespace platform {

InstanceLock InstanceLock::Acquire(std::string_view path, bool create) {
  const std::string name(path);
  const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
  UniqueFd fd(::open(name.c_str(), flags, 0644));
  if (!fd.IsValid()) return InstanceLock(UniqueFd(), errno);
  int rc;
  do {
    rc = flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    return InstanceLock(UniqueFd(), error, error == EWOULDBLOCK ? FlockHolder(fd.Get()) : 0);
  }
  return InstanceLock(std::move(fd), 0);
}

InstanceLock InstanceLock::Adopt(std::string_view path) {
  struct stat target;
  if (stat(std::string(path).c_str(), &target) != 0) return InstanceLock(UniqueFd(), errno);
  DIR* listing = opendir("/proc/self/fd");
  int found = -1;
  if (listing) {
    const int own = dirfd(listing);
    while (const struct dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long number = strtol(entry->d_name, &end, 10);
      // Skips "." and "..", which are not numbers, and the listing's own descriptor, which
      // closedir() closes below.
      if (end == entry->d_name || *end != '\0' || number == own) continue;
      struct stat st;
      const int fd = static_cast<int>(number);
      if (fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
        found = fd;
        break;
      }
    }
    closedir(listing);
  }
  if (found < 0) return Acquire(path, false);
  // The inherited description already holds the lock; taking it again through the same
  // description succeeds at once and proves it.
  if (flock(found, LOCK_EX | LOCK_NB) != 0) return InstanceLock(UniqueFd(), errno);
  fcntl(found, F_SETFD, FD_CLOEXEC);
  return InstanceLock(UniqueFd(found), 0);
}

bool InstanceLock::KeepAcrossExec() {
  if (!fd_.IsValid()) return false;
  const int flags = fcntl(fd_.Get(), F_GETFD);
  return flags >= 0 && fcntl(fd_.Get(), F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

}  // namespace platform
