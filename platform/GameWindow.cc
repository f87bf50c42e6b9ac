#include "platform/GameWindow.h"

#include <unistd.h>

#include "platform/ProcessTermination.h"
#include "platform/X11Windows.h"

namespace platform {

GameClientsOutcome EndGameClients(std::string_view title, std::string_view gameFolder) {
  GameClientsOutcome outcome;
  const WindowProcessSearch search = FindWindowProcesses(title);
  outcome.displayOpened = search.displayOpened;
  for (const pid_t pid : search.processes) {
    if (pid == getpid()) continue;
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
