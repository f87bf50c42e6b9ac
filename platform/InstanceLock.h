// An exclusive lock on a file that marks "a launcher runs from this file".
//
// On Windows a running executable cannot be deleted, which is how the launcher tells that a
// copy already runs as "_Launcher.exe". Linux deletes running files, so the running copy
// holds this lock on "_Launcher.exe" instead, and a second start probes the lock before it
// deletes the file: Busy() stands for the sharing violation, kSharingViolation (32) being
// the system error code the start-up shows for it.
//
// The lock is flock(LOCK_EX | LOCK_NB): it belongs to the open file description, so it is
// released when the last descriptor of it closes (also when the holder dies), and it stays
// held across exec when the descriptor is kept open. Acquire() opens the descriptor
// close-on-exec; KeepAcrossExec() clears that just before the process replaces itself with
// the locked program, and the new image calls Adopt() to find the inherited descriptor and
// make it close-on-exec again, so processes it starts later (the game) never inherit it.
//
// A refused Acquire() tells which process holds the lock (HolderPid(), read from /proc/locks
// through the refused descriptor before it closes; 0 when it cannot be told). Owns its descriptor;
// moves, never copies. Not shared between threads.
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

class InstanceLock {
 public:
  // The Windows error code for "the file is in use by another process".
  static constexpr int kSharingViolation = 32;

  InstanceLock() = default;

  // Opens `path` (creating it with mode 0644 when `create`) and locks it without waiting.
  static InstanceLock Acquire(std::string_view path, bool create);
  // Takes over a lock on `path` that this process inherited across exec: a descriptor of the
  // same file (same device and inode) already open here. Without one, Acquire(path, false).
  static InstanceLock Adopt(std::string_view path);

  bool Held() const { return fd_.IsValid(); }
  // Another process holds the lock.
  bool Busy() const { return error_ == EWOULDBLOCK; }
  // 0 when held, otherwise the errno value (EWOULDBLOCK when busy, ENOENT when missing).
  int Error() const { return error_; }
  // The process holding the lock when Busy(), else 0.
  pid_t HolderPid() const { return holder_; }
  int Fd() const { return fd_.Get(); }

  // Lets the descriptor (and the lock) survive the next exec. False when not held.
  bool KeepAcrossExec();
  // Releases the lock now.
  void Release() { fd_.Reset(); }

 private:
  InstanceLock(UniqueFd fd, int error, pid_t holder = 0)
      : fd_(std::move(fd)), error_(error), holder_(holder) {}

  UniqueFd fd_;
  int error_ = EBADF;
  pid_t holder_ = 0;
};

}  // namespace platform
