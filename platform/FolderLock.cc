/*
 * Takes a non-blocking exclusive flock on a folder's lock file, or on the folder itself as a last
 * resort, and on refusal looks up the holder in the kernel's lock table. The descriptor moves into
 * the returned object only on success; otherwise it closes on return.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

int OpenLockTarget(const std::string& folder) {
  const std::string path = folder + "/" + FolderLock::kLockFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock() does not need write access, so a lock file that is only readable still serves.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A folder that refuses the file: every launcher locks the folder itself there.
  if (fd < 0) fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace

FolderLock FolderLock::Acquire(std::string_view folder) {
  FolderLock lock;
  lock.folder_ = folder.empty() ? "." : std::string(folder);
  UniqueFd fd(OpenLockTarget(lock.folder_));
  if (!fd.IsValid()) {
    lock.error_ = errno;
    return lock;
  }
  int rc;
  do {
    rc = flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, since Busy() reads error_ and the calls in FlockHolder() may overwrite errno.
    lock.error_ = errno;
    if (lock.Busy()) lock.holder_ = FlockHolder(fd.Get());
    return lock;
  }
  lock.fd_ = std::move(fd);
  lock.error_ = 0;
  return lock;
}

pid_t FlockHolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  char id[64];
  // Spelled as the table spells it, device numbers in hex and inode in decimal: major 254, minor 0
  // gives "fe:00:" before the inode.
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10954552 0 EOF"; waiters carry "->" after the number.
  std::ifstream table("/proc/locks");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pid, file;
    fields >> number >> kind;
    if (kind == "->") continue;
    fields >> advisory >> access >> pid >> file;
    if (kind == "FLOCK" && access == "WRITE" && file == id) {
      return static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
    }
  }
  return 0;
}

}  // namespace platform
