// One patch session per install folder: an exclusive advisory lock on "Launcher.lock" inside
// the folder, held from before a session's first write to after its last.
//
// Acquire() opens (creating it when missing) the lock file and takes flock(LOCK_EX | LOCK_NB)
// on it. The kernel drops the lock when the holder's last descriptor of it closes, also when
// the holder is killed, so a dead launcher never leaves a stale lock, and the file's contents
// never matter. When the file can neither be opened nor created (a folder that refuses writes),
// the folder itself is locked instead: every launcher meets the same fallback there, and a
// session in such a folder cannot write anyway. The descriptor is close-on-exec, so a process
// started by the holder (the game, a restarted launcher) never keeps it.
//
// A refused Acquire() tells which process holds the lock (HolderPid(), read from /proc/locks;
// 0 when it cannot be told). Owns its descriptor; moves, never copies. One thread at a time.
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

class FolderLock {
 public:
  static constexpr char kLockFileName[] = "Launcher.lock";

  FolderLock() = default;

  // Locks `folder` without waiting.
  static FolderLock Acquire(std::string_view folder);

  bool Held() const { return fd_.IsValid(); }
  // Another process holds the lock.
  bool Busy() const { return error_ == EWOULDBLOCK; }
  // 0 when held, otherwise the errno value (EWOULDBLOCK when busy).
  int Error() const { return error_; }
  // The process holding the lock when Busy(), else 0.
  pid_t HolderPid() const { return holder_; }
  // The folder as given to Acquire().
  const std::string& Folder() const { return folder_; }
  void Release() { fd_.Reset(); }

 private:
  UniqueFd fd_;
  int error_ = EBADF;
  pid_t holder_ = 0;
  std::string folder_;
};

// The process holding a flock() lock on the file open as `fd`, from /proc/locks; 0 when none
// is listed (or the table cannot be read).
pid_t FlockHolder(int fd);

}  // namespace platform
