// Ending a game client that still runs when the launcher starts, so that it does not hold
// the pack files the launcher is about to patch.
//
// EndGameClients(title, gameFolder) finds the processes of the top-level windows titled
// exactly `title` (X11Windows.h; nothing happens without a display) and ends each one whose
// executable or working folder lies in `gameFolder` (ProcessTermination.h), waiting up to
// kEndWaitMilliseconds for each. A window of another program that merely carries the title,
// such as a browser showing the game's site, is left alone. The launcher's own process, and any
// process running a "Launcher.exe" or "_Launcher.exe" (another launcher's window carries the
// title too), is never ended. Call on the start-up thread (see X11Windows.h).
#pragma once

#include <string_view>

namespace platform {

struct GameClientsOutcome {
  bool displayOpened = false;
  int ended = 0;      // signalled (whether or not gone within the wait)
  int leftAlone = 0;  // outside the game folder, already gone, or could not be signalled
};

inline constexpr int kEndWaitMilliseconds = 5000;

GameClientsOutcome EndGameClients(std::string_view title, std::string_view gameFolder);

}  // namespace platform
