#include "platform/ProcessTermination.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace platform {
namespace {

std::string ReadLink(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The folder as the kernel names it (links resolved), so it compares with /proc's paths.
std::string CanonicalFolder(std::string_view folder) {
  char buffer[PATH_MAX];
  const std::string name(folder);
  if (!realpath(name.c_str(), buffer)) return name;
  return buffer;
}

// Through syscall(): Debian 12's <sys/pidfd.h> declares its wrappers without C linkage, so
// C++ code cannot link them.
int OpenPidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int SendSignal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

bool HasEnded(int pidfd, int timeoutMilliseconds) {
  struct pollfd entry {
    pidfd, POLLIN, 0
  };
  int rc;
  do {
    rc = poll(&entry, 1, timeoutMilliseconds);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

}  // namespace

bool PathLiesIn(std::string_view path, std::string_view folder) {
  if (folder.empty() || path.empty() || path.front() != '/') return false;
  if (folder == "/") return true;
  if (path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

EndOutcome EndProcessInFolder(pid_t pid, std::string_view folder, int waitMilliseconds,
                              int* error) {
  if (error) *error = 0;
  UniqueFd pidfd(OpenPidfd(pid));
  if (!pidfd.IsValid()) {
    if (errno == ESRCH) return EndOutcome::kAlreadyEnded;
    if (error) *error = errno;
    return EndOutcome::kFailed;
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string executable = ReadLink(proc + "/exe");
  const std::string workingFolder = ReadLink(proc + "/cwd");
  // The paths read above are this process's only if it was still alive after reading them.
  if (HasEnded(pidfd.Get(), 0)) return EndOutcome::kAlreadyEnded;
  const std::string ours = CanonicalFolder(folder);
  if (!PathLiesIn(executable, ours) && !PathLiesIn(workingFolder, ours)) {
    return EndOutcome::kOutsideFolder;
  }
  if (SendSignal(pidfd.Get(), SIGKILL) != 0) {
    if (errno == ESRCH) return EndOutcome::kAlreadyEnded;
    if (error) *error = errno;
    return EndOutcome::kFailed;
  }
  return HasEnded(pidfd.Get(), waitMilliseconds) ? EndOutcome::kEnded : EndOutcome::kStillRunning;
}

}  // namespace platform
