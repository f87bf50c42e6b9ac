// Holds the instance lock the way the launcher's relaunch does. Usage:
//   lock_holder hold PATH   locks PATH (a copy of this program), keeps the lock across exec
//                           and replaces itself with PATH run as "adopt PATH"
//   lock_holder adopt PATH  takes the inherited lock over and reports
//                           "held H cloexec C" (1 or 0 each), then waits. Without taking
//                           the inherited descriptor over, locking again would fail: the
//                           inherited open file still holds the lock.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/InstanceLock.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (strcmp(argv[1], "hold") == 0) {
    platform::InstanceLock lock = platform::InstanceLock::Acquire(argv[2], false);
    if (!lock.Held() || !lock.KeepAcrossExec()) return 3;
    char adopt[] = "adopt";
    char* args[] = {argv[2], adopt, argv[2], nullptr};
    execv(argv[2], args);
    return 4;
  }
  char line[64] = "";
  const platform::InstanceLock lock = platform::InstanceLock::Adopt(argv[2]);
  const int flags = lock.Held() ? fcntl(lock.Fd(), F_GETFD) : 0;
  snprintf(line, sizeof line, "held %d cloexec %d\n", lock.Held() ? 1 : 0,
           (flags & FD_CLOEXEC) ? 1 : 0);
  (void)!write(STDOUT_FILENO, line, strlen(line));
  for (;;) pause();
}
