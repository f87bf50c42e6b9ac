#include "platform/GameWindow.h"

#include <strings.h>
#include <unistd.h>

#include <string>

#include "platform/ProcessTermination.h"
#include "platform/X11Windows.h"

namespace platform {
namespace {

// The launcher's own window carries the game's title too. Another launcher of this folder (a
// copy still running, or one the player started twice) is not a game client: ending it would
// cut its patch session short.
bool IsLauncherProcess(pid_t pid) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
  if (length <= 0) return false;
  std::string path(target, static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  const std::string name = path.substr(path.rfind('/') + 1);
  return strcasecmp(name.c_str(), "Launcher.exe") == 0 ||
         strcasecmp(name.c_str(), "_Launcher.exe") == 0;
}

}  // namespace

GameClientsOutcome EndGameClients(std::string_view title, std::string_view gameFolder) {
  GameClientsOutcome outcome;
  const WindowProcessSearch search = FindWindowProcesses(title);
  outcome.displayOpened = search.displayOpened;
  for (const pid_t pid : search.processes) {
    if (pid == getpid() || IsLauncherProcess(pid)) {
      ++outcome.leftAlone;
      continue;
    }
    const EndOutcome end = EndProcessInFolder(pid, gameFolder, kEndWaitMilliseconds);
    if (end == EndOutcome::kEnded || end == EndOutcome::kStillRunning) {
      ++outcome.ended;
    } else {
      ++outcome.leftAlone;
    }
  }
  return outcome;
}

}  // namespace platform
