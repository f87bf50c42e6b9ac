/*
 * Wraps a file descriptor with a single owner: Open() and OpenTemporary() create it, moves hand it
 * on, and Close() or the destructor gives it back. A File without a descriptor holds -1 and, after
 * a failed open, the errno value in error_. Failures to write, truncate, chmod or flush also go to
 * NoteStorageFailureOnFd(), while failures to read, seek or discard show only in the return value.
 */
#include "platform/File.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/GamePath.h"
#include "platform/StorageFault.h"

namespace platform {

File::~File() {
  Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-assignment would close the very descriptor it has to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

File File::Open(std::string_view gamePath, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR | O_CREAT;
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  const std::string path = ResolveGamePath(gamePath);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st;
    // open() accepts a folder for reading and only a later read would fail, so a folder is refused
    // here, with EISDIR set by hand.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return File(-1, EISDIR);
    }
  }
  if (fd < 0) {
    const int error = errno;
    // A read-only open can fail just because the file is missing, so only the modes that may
    // create a file report a storage failure. errno is saved first, since the report may change
    // it.
    if (mode != Mode::kRead) NoteStorageFailure(error, path, "create");
    return File(-1, error);
  }
  return File(fd, 0);
}

File File::OpenTemporary(std::string_view folderGamePath) {
  const std::string path = ResolveGamePath(folderGamePath);
  int fd;
  do {
    fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? File(fd, 0) : File(-1, errno);
}

int64_t File::Read(void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    // A short count is not yet the end: with 6 bytes left, a request for 10 gets 6, then 0, and
    // returns 6. An error after some bytes still gives -1, though the file position has moved.
    ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::ReadAt(void* buffer, size_t size, uint64_t offset) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool File::WriteAll(const void* data, size_t size) {
  auto* in = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, in, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteStorageFailureOnFd(errno, fd_, "write");
    // Writing 0 bytes counts as failure too, since retrying could loop forever; it sets no errno,
    // so nothing is reported.
    if (n <= 0) return false;
    in += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::WriteAllAt(const void* data, size_t size, uint64_t offset) {
  auto* in = static_cast<const char*>(data);
  while (size > 0) {
    // On a kAppend file Linux appends the data whatever the offset.
    ssize_t n = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteStorageFailureOnFd(errno, fd_, "write");
    if (n <= 0) return false;
    in += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t File::Size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool File::Discard(uint64_t offset, uint64_t length) {
  // The kernel accepts PUNCH_HOLE only together with KEEP_SIZE, so Size() stays the same even for
  // a hole at the end.
  return ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

bool File::Seek(uint64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::Truncate(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
  NoteStorageFailureOnFd(errno, fd_, "truncate");
  return false;
}

bool File::SetPermissions(uint32_t mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) == 0) return true;
  error_ = errno;
  NoteStorageFailureOnFd(errno, fd_, "chmod");
  return false;
}

bool File::Sync() {
  if (::fsync(fd_) == 0) return true;
  NoteStorageFailureOnFd(errno, fd_, "flush");
  return false;
}

bool File::DataSync() {
  if (::fdatasync(fd_) == 0) return true;
  NoteStorageFailureOnFd(errno, fd_, "flush");
  return false;
}

void File::StartWriteBack(uint64_t offset, uint64_t length) {
  if (fd_ < 0) return;
  ::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

bool File::Close() {
  if (fd_ < 0) return true;
  // fd_ becomes -1 before the call, so a second Close() cannot hit a number the kernel has since
  // given to another file. Linux frees the descriptor even on EINTR, so that is not retried and
  // counts as success.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 || errno == EINTR;
}

}  // namespace platform

namespace platform {

bool ReadFileBytes(std::string_view gamePath, std::string* out, size_t maxBytes) {
  return ReadWholeFile(ResolveGamePath(gamePath), maxBytes, out) == 0;
}

}  // namespace platform
