// Starting the game: "connect.ini" for it, then "Game.bin" with the account arguments.
//
// StartGame(request) runs at most once per process: the first call sets a process-wide
// atomic flag and every later call, from any thread, returns kAlreadyStarted at once and
// does nothing. The first call:
//  1. When "IDC.ini" exists, the player did not come from a social login and the account is
//     empty: opens the community page (CommunityPage.h) instead of the game.
//  2. Rebuilds the login server list and writes "connect.ini" (ConnectServers.h).
//  3. When "Select" of "IDC.ini" is 1 or more and the account is empty: the community page
//     instead of the game.
//  4. Sends the launch report of type "launch" (it sends nothing).
//  5. Builds the command line "Game.bin Zephyra -a <account> -p <password>" when both are
//     non-empty, else "Game.bin Zephyra", values inserted as they are, and splits it at blanks
//     and tabs into the game's arguments, so a password with a blank reaches the game as two
//     words. A command line longer than kMaxCommandLine bytes is refused: one error report
//     line (without the values) and the game is not started.
//  6. Starts "Game.bin" of the working folder (found ignoring letter case) with those
//     arguments, detached (platform/SpawnDetached.h: no shell, the launcher's environment,
//     folder and standard streams, none of its other descriptors) and does not wait for it.
//     With the deployment's gameWrapper (words separated by blanks), the wrapper runs
//     instead, with the game's absolute path and the game's arguments after argv[0] behind
//     its own words.
// With the request's proveGame, the found game is checked first and a refusal is one more
// reason it does not start.
// A game that did not start (not found, not executable, no program for this system, a wrapper
// that cannot be run, a refused command line) is said in the error report, and the result names
// the file and the cause in words a player can act on; the caller shows them (a box in the
// window, a line on the console). The caller ends the launcher afterwards, whatever the outcome
// except kAlreadyStarted (that call's first one is already ending it).
//
// Inputs are UTF-8 and come from the caller (the command line switches, CheckSwitches.h, or
// the login). Call from the user-interface thread: it reads and writes files of the working
// folder and blocks while the community page handler starts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Deployment.h"

namespace app {

enum class GameStartOutcome {
  kGameStarted,         // Game.bin runs
  kGameNotStarted,      // missing, could not be started, or its command line was refused
  kCommunityOpened,     // the IDC.ini cases: the community page instead of the game
  kCommunityNotOpened,  // the same, but the page could not be opened
  kAlreadyStarted,      // a call before this one started the game (or tried to)
};

struct GameStartResult {
  GameStartOutcome outcome = GameStartOutcome::kGameNotStarted;
  // kGameNotStarted: the file and the cause, one sentence without the account's values.
  std::string problem;
};

struct GameStartRequest {
  std::string account;   // "-a " or the protocol argument; the login's authorisation code
  std::string password;  // "-p " or the protocol argument (or the login type)
  bool socialLogin = false;
  std::string communityUrl = core::Deployment().communityPage;
  // Asked with the game's path once it is found, before it starts: a non-empty answer refuses
  // the start in those words (the signed release's proof, patch/InstalledRelease.h). Null: the
  // game is not checked.
  std::function<std::string(const std::string& gamePath)> proveGame;
};

inline constexpr size_t kMaxCommandLine = 2047;
inline constexpr std::string_view kGameExecutable = "Game.bin";

GameStartResult StartGame(const GameStartRequest& request);

// The words of a failed start of `program` (the game, or its wrapper when `wrapper`) with the
// errno value `error` of the failure (ENOENT for a game that is missing or no file). Pure.
std::string GameStartProblem(std::string_view program, bool wrapper, int error);

// "kGameStarted", ... for logs and tests.
std::string_view GameStartOutcomeName(GameStartOutcome outcome);

// The command line of step 5 and its words. Pure.
std::string GameCommandLine(std::string_view account, std::string_view password);
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Clears the once-per-process flag. For tests only.
void ResetGameStartForTest();

}  // namespace app
