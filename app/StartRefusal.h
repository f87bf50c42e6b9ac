// StartRefusal: what a start that cannot hand over to its copy tells the player, in words a
// player can act on: the folder, the reason and what to do, with the launcher's exit status.
//
// DescribeCopyFailure() turns a failed hand-over (app/LauncherCopy.h) in game folder `folder`
// into:
//   another launcher holds the copy: "another launcher already runs in FOLDER (process N)",
//     that its window is brought to the front, and to close it first; status 6, `holder` set;
//   a disk that refuses the copy (read-only, no permission, full, I/O error): the folder cannot
//     be written to, the system's reason, and to make it writable (or free space) and start
//     again; status 5;
//   any other failure: which step failed on "_Launcher.exe" and the system's reason; status 1.
// The text has no "Launcher: " prefix and no line end: standard error and a dialog both take
// it. Pure apart from strerror; thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "app/LauncherCopy.h"

namespace app {

struct StartRefusal {
  std::string text;
  int exitCode = 1;
  pid_t holder = 0;  // the running launcher's process when another one runs, else 0
  bool anotherLauncher = false;
};

StartRefusal DescribeCopyFailure(const CopyStartFailure& failure, std::string_view folder);

}  // namespace app
