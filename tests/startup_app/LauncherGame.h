// A game folder for starting the built Launcher.exe in, inside a sandbox of its own (home and
// XDG folders, so registrations never touch the real user's files; tests/startup_platform's
// XdgSandbox). The launcher's patch server is a local port that refuses every connection, so
// a started session keeps retrying until it is stopped: a launcher that runs for as long as a
// test needs it, without any traffic.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/startup_platform/XdgSandbox.h"
#include "tests/support/LocalHttpServer.h"

namespace startup_test {

class LauncherGame {
 public:
  LauncherGame();

  XdgSandbox& sandbox() { return sandbox_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Makes `folder` a game folder: Launcher.exe, the server record, LauncherMod.ini.
  void MakeGameFolder(const std::filesystem::path& folder) const;

 private:
  testing_support::RefusingPort server_;
  XdgSandbox sandbox_;
  std::filesystem::path folder_;
};

// What /proc tells of a running process: its executable, arguments, working folder.
std::string ExecutableOf(pid_t pid);
std::vector<std::string> ArgumentsOf(pid_t pid);
std::string WorkingFolderOf(pid_t pid);

}  // namespace startup_test
