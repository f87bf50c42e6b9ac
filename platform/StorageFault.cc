#include "platform/StorageFault.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/FreeSpace.h"
#include "platform/PathFolder.h"
#include "platform/WorkingFolder.h"

namespace platform {
namespace {

// Guards g_watch's changes and the watches' first records.
std::mutex g_mutex;
StorageFaultWatch* g_watch = nullptr;  // the watch in force, guarded

std::string Absolute(std::string_view path) {
  std::string text(path);
  for (char& c : text) c = c == '\\' ? '/' : c;
  if (!text.empty() && text.front() == '/') return text;
  const std::string cwd = CurrentFolder();
  if (cwd.empty()) return text;
  while (text.rfind("./", 0) == 0) text.erase(0, 2);
  return cwd + "/" + text;
}

}  // namespace

bool IsRepeatingStorageError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

void NoteStorageFailure(int error, std::string_view path, std::string_view operation) {
  if (!IsRepeatingStorageError(error)) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  StorageFaultWatch* watch = g_watch;
  if (watch == nullptr || watch->m_recorded.load()) return;
  watch->m_fault = {error, Absolute(path), std::string(operation)};
  watch->m_recorded.store(true);
  watch->m_stop.store(true);
}

void NoteStorageFailureOnFd(int error, int fd, std::string_view operation) {
  if (!IsRepeatingStorageError(error)) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  NoteStorageFailure(error, n > 0 ? std::string_view(target, static_cast<size_t>(n)) : "?",
                     operation);
}

StorageFaultWatch::StorageFaultWatch(std::atomic<bool>& stop) : m_stop(stop) {
  std::lock_guard<std::mutex> lock(g_mutex);
  m_previous = g_watch;
  g_watch = this;
}

StorageFaultWatch::~StorageFaultWatch() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_watch = m_previous;
}

StorageFault StorageFaultWatch::First() const {
  if (!m_recorded.load()) return {};
  std::lock_guard<std::mutex> lock(g_mutex);
  return m_fault;
}

std::string DescribeStorageFault(const StorageFault& fault) {
  const std::string folder = FolderOf(fault.path);
  std::string text = "Cannot write to " + folder + ": " + std::strerror(fault.error) + " (" +
                     fault.operation + " " + fault.path + ")";
  // The folder may not exist yet (space is reserved before a new file's folder is made): the
  // free space is that of its nearest existing parent, on the same file system.
  std::string existing = folder;
  FreeSpaceResult space = FreeSpace(existing);
  while (space.error == ENOENT && existing.size() > 1) {
    existing = FolderOf(existing);
    space = FreeSpace(existing);
  }
  if ((fault.error == ENOSPC || fault.error == EDQUOT) && space.error == 0) {
    char free[64];
    std::snprintf(free, sizeof free, "; %llu bytes free",
                  static_cast<unsigned long long>(space.bytes));
    text += free;
  }
  return text;
}

}  // namespace platform
