// The first local storage failure of a process that will happen again for every further file:
// no space (ENOSPC, EDQUOT), a file system that refuses writes (EROFS), a failing device (EIO),
// no permission (EACCES, EPERM). A disk does not heal by itself, so the patch session stops at
// the first such failure and says it once, instead of failing every remaining file (or, for a
// download, retrying a transfer that can never be stored).
//
// The file layer (File.h, AtomicFile.h, RenameFile) reports every failed create, write,
// truncate, flush or move here with the path and the errno value; other errors (a missing
// file, a busy target) are one-off failures and are not recorded. A session watches for them
// with a StorageFaultWatch: the first repeating one while the watch lives is kept by the watch
// and sets the session's stop flag, so that the session unwinds at its next check point, also
// from inside a transfer. Without a watch nothing is kept.
//
// Thread-safe: NoteStorageFailure() may run on any thread (a lock only for the first repeating
// failure, and for a watch's start and end); it never writes a file itself.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace platform {

struct StorageFault {
  int error = 0;          // errno value; 0 when nothing failed
  std::string path;       // the file the operation was on
  std::string operation;  // "create", "write", "truncate", "flush", "move"
};

// True for the errno values that stand for a cause that repeats (see above).
bool IsRepeatingStorageError(int error);

// Records a failed storage operation on `path` (relative paths are taken from the working
// folder). Only the first repeating one is kept.
void NoteStorageFailure(int error, std::string_view path, std::string_view operation);
// The same for an open descriptor; its path is read from /proc/self/fd.
void NoteStorageFailureOnFd(int error, int fd, std::string_view operation);

// One session's watch over the file layer's failures, from construction to destruction. One
// watch is in force at a time: a newer one replaces an older one until the newer one ends.
// `stop` must outlive the watch.
class StorageFaultWatch {
 public:
  explicit StorageFaultWatch(std::atomic<bool>& stop);
  ~StorageFaultWatch();
  StorageFaultWatch(const StorageFaultWatch&) = delete;
  StorageFaultWatch& operator=(const StorageFaultWatch&) = delete;

  // The first repeating failure since the watch began; error 0 when there was none.
  StorageFault First() const;

 private:
  friend void NoteStorageFailure(int, std::string_view, std::string_view);

  std::atomic<bool>& m_stop;
  std::atomic<bool> m_recorded{false};
  StorageFault m_fault;  // guarded by the file's watch mutex once m_recorded is set
  StorageFaultWatch* m_previous;
};

// "Cannot write to FOLDER: REASON (OPERATION PATH)" for a recorded failure; for no space it
// adds the free space of the folder's file system.
std::string DescribeStorageFault(const StorageFault& fault);

}  // namespace platform
