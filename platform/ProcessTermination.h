// Ending another process safely: only one that belongs to the game folder, and never a
// stranger that inherited its process id.
//
// EndProcessInFolder(pid, folder) opens the process as a pidfd, then reads where its
// executable (/proc/PID/exe) and its working folder (/proc/PID/cwd) are; only when one of
// them lies in `folder` (the folder itself or below it; a game run through a compatibility
// layer has only its working folder there) is it sent SIGKILL through the pidfd, and then
// waited for, at most `waitMilliseconds`, so it no longer holds the game's files when this
// returns. A process that ended or whose id was reused after the pidfd was opened is never
// signalled: the pidfd names the process, not the number. Linux has no exit code to give a
// killed process; the Windows launcher's "exit code 0" has no equivalent.
//
// Processes of other users, whose paths cannot be read, are left alone. Thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

enum class EndOutcome {
  kEnded,          // signalled and gone within the wait
  kStillRunning,   // signalled, but not yet gone when the wait ran out
  kAlreadyEnded,   // no such process (any more)
  kOutsideFolder,  // neither executable nor working folder in the folder: left alone
  kFailed,         // the process could not be opened or signalled (errno in `error`)
};

EndOutcome EndProcessInFolder(pid_t pid, std::string_view folder, int waitMilliseconds,
                              int* error = nullptr);

// Whether the absolute path `path` is `folder` or lies below it. `folder` must be absolute
// and without a trailing "/" (the root "/" itself contains everything).
bool PathLiesIn(std::string_view path, std::string_view folder);

}  // namespace platform
