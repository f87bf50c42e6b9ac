// The running copy of the launcher, "_Launcher.exe".
//
// An ordinary start never runs from "Launcher.exe" itself: it copies "Launcher.exe" to
// "_Launcher.exe" in the working folder and replaces itself with the copy, run with the
// command line "_Launcher.exe <its own arguments>". The self-update can then replace
// "Launcher.exe" while the launcher runs. The hand-over is an exec, not a detached start: the
// process keeps its id, its terminal and its standard streams, and whoever started the
// launcher (a shell, a desktop, a script) waits for the copy and gets its exit status.
//
// Linux lets a running file be deleted, so "in use" is an exclusive lock
// (platform/InstanceLock.h): StartCopy() locks the fresh copy and keeps the lock across the
// exec, the copy takes it over with HoldCopyLock() and holds it while it runs. A second start
// finds the lock and fails with platform::InstanceLock::kSharingViolation (32), the code the
// launcher shows for a copy that cannot be deleted because it runs.
//
// Paths are game paths in the working folder (any letter case). Call from the start-up
// thread before other threads exist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/InstanceLock.h"

namespace app {

inline constexpr std::string_view kLauncherName = "Launcher.exe";
inline constexpr std::string_view kLauncherCopyName = "_Launcher.exe";

// Whether this start hands over to a copy: its command line holds neither "_Launcher.exe"
// (it is the copy) nor "-noreborn" (the self-update restarted it).
bool StartsCopy(std::string_view commandLine);

struct CopyStartFailure {
  enum class Step { kDelete, kCopy, kStart };
  Step step;
  int error;         // kSharingViolation when a copy runs, otherwise an errno value
  pid_t holder = 0;  // with kSharingViolation: the process running the copy, 0 when unknown
};

// Deletes "_Launcher.exe", copies "Launcher.exe" to it (executable, replaced atomically) and
// runs it in place of this process with `arguments` after "_Launcher.exe". Returns only when
// a step failed, leaving this process as it was.
CopyStartFailure StartCopy(const std::vector<std::string>& arguments);

// In the copy: takes over the lock on "_Launcher.exe" inherited from StartCopy(), or locks it
// afresh when the copy was started otherwise. Not held when another process holds it.
platform::InstanceLock HoldCopyLock();

}  // namespace app
