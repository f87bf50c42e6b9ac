// The launcher process from its first step to its end: choosing the game folder, ending a game
// client that still runs, recording the folder for web pages and other programs, opening the
// packs, handing over to the running copy "_Launcher.exe", then running the main window.
//
// The same executable runs in three roles, told apart by its command line:
//   "Launcher.exe" started by the player, a shortcut or a web page: the whole start-up, then
//     the hand-over to "_Launcher.exe" (app/LauncherCopy.h), which starts from the beginning;
//   "_Launcher.exe", the copy: the whole start-up, then the main window and the session;
//   "Launcher.exe -noreborn", restarted by the self-update: the same as the copy.
//
// Construction ends game clients whose window is titled "Moonridge" and that belong to this
// launcher's folder (platform/GameWindow.h; a browser showing the game's site is left alone),
// and deletes an error report over 500000 bytes in the folder the process was started in.
//
// InitInstance() then, in order: makes the executable's folder the working folder; refuses a
// folder inside "system32" ("can't open at system32!!"); moves to the registered game folder
// (app/InstallRegistration.h) when the command line carries a "corvanetsm:" address after its
// start or "-url"; sets the Steam mode for "-steam"; records the folder in the registry and
// registers the URL protocol; hands over to the copy unless this is the copy or a self-update
// restart; opens the packs, runs the main window and closes the packs (their tables stay for
// pack::PackCtrlRelease or the process's end). The crash handler is installed before
// construction, by main(), and ExitInstance() restores it.
//
// Exit codes: the main window's, kAnotherLauncherExitCode when a copy already runs in the folder,
// kLocalDiskExitCode when the copy cannot be made for a full or refusing disk, or
// kRefusedExitCode when the start-up ended without running it otherwise (system32 folder, a copy
// that cannot be made or started). A failed hand-over is said in a player's words
// (app/StartRefusal.h) on standard error and given to the start refusal view, if one is set. Call
// everything from the main thread, before other threads exist.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/StartRefusal.h"
#include "pack/PackCtrl.h"
#include "platform/InstanceLock.h"

namespace app {

class CUpgradeClientApp {
 public:
  // Runs the main window modally and returns the process's exit code.
  using MainWindow = std::function<int()>;
  // Shows a failed hand-over to the player (a dialog, the running launcher's window raised).
  using StartRefusalView = std::function<void(const StartRefusal&)>;

  static constexpr int kRefusedExitCode = 1;
  // The launcher's statuses for "local disk full or not writable" and "another launcher runs in
  // this folder".
  static constexpr int kLocalDiskExitCode = 5;
  static constexpr int kAnotherLauncherExitCode = 6;

  // Set by "-steam"; read by the main window and the account login.
  static std::atomic<bool> m_SteamMode;

  CUpgradeClientApp();
  CUpgradeClientApp(const CUpgradeClientApp&) = delete;
  CUpgradeClientApp& operator=(const CUpgradeClientApp&) = delete;

  // `commandLine` is the whole command line as one text (program first), `arguments` the
  // arguments without the program. `packIndex` says when the pack's index is read: at the
  // opening for the main window, or by its first load for a headless start, whose session
  // reads it under the folder lock anyway. Returns only when the process should end, with its
  // exit code; the hand-over to the copy does not return.
  int InitInstance(std::string_view commandLine, const std::vector<std::string>& arguments,
                   const MainWindow& mainWindow,
                   pack::PackCtrl::IndexTiming packIndex = pack::PackCtrl::IndexTiming::kAtOpen);
  void ExitInstance();
  void SetStartRefusalView(StartRefusalView view) { refusalView_ = std::move(view); }

 private:
  // Held by the running copy for as long as it runs.
  platform::InstanceLock copyLock_;
  StartRefusalView refusalView_;
};

}  // namespace app
