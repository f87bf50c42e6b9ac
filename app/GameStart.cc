#include "app/GameStart.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "app/CSelectIDCDlg.h"
#include "app/CommunityPage.h"
#include "app/ConnectServers.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/SpawnDetached.h"
#include "report/ErrorReport.h"
#include "report/LaunchReport.h"

namespace app {
namespace {

// Set by the first StartGame and never cleared: every later request is one that arrived while
// the first was ending the launcher.
std::atomic<bool> g_gameStartRequested{false};

GameStartOutcome OpenCommunityInstead(const GameStartRequest& request) {
  return OpenCommunityPage(request.communityUrl) ? GameStartOutcome::kCommunityOpened
                                                 : GameStartOutcome::kCommunityNotOpened;
}

struct GameProcess {
  std::string program;  // looked up in PATH when it holds no "/"
  std::vector<std::string> argv;
};

// How the game found at `gamePath` (relative to the working folder) is run with its own words
// `gameWords` (argv[0] first): by itself, keeping the argv[0] it has always been started with,
// or behind the deployment's wrapper, which gets the game's absolute path instead.
GameProcess GameProcessFor(const std::string& gamePath, const std::vector<std::string>& gameWords) {
  std::vector<std::string> argv = SplitCommandLine(core::Deployment().gameWrapper);
  if (argv.empty()) return GameProcess{"./" + gamePath, gameWords};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(gamePath, error);
  argv.push_back(error ? "./" + gamePath : absolute.string());
  argv.insert(argv.end(), gameWords.begin() + 1, gameWords.end());
  std::string program = argv.front();
  return GameProcess{std::move(program), std::move(argv)};
}

bool LaunchGame(const std::string& commandLine) {
  if (commandLine.size() > kMaxCommandLine) {
    // The command line holds the password: only its length is reported.
    report::WriteReport(
        u"StartGame: the command line of %d bytes is longer than %d; the game "
        u"is not started\n",
        static_cast<int>(commandLine.size()), static_cast<int>(kMaxCommandLine));
    return false;
  }
  const std::string gamePath = platform::ResolveGamePath(kGameExecutable);
  if (platform::GetPathKind(gamePath) != platform::PathKind::kFile) return false;
  const GameProcess process = GameProcessFor(gamePath, SplitCommandLine(commandLine));
  return platform::SpawnDetached(process.program, process.argv) == 0;
}

}  // namespace

GameStartOutcome StartGame(const GameStartRequest& request) {
  if (g_gameStartRequested.exchange(true)) return GameStartOutcome::kAlreadyStarted;

  CSelectIDCDlg idc;
  const bool idcPresent = platform::GetPathKind("./idc.ini") != platform::PathKind::kMissing;
  if (idcPresent) idc.ReadIdc();
  if (idcPresent && !request.socialLogin && request.account.empty()) {
    return OpenCommunityInstead(request);
  }

  {
    ConnectServers servers;
    servers.LoadServerList();
    servers.WriteConnectIni();
  }
  if (idc.m_nSelect >= 1 && request.account.empty()) return OpenCommunityInstead(request);

  report::SendLaunchLog(u"launch", report::LoadLocate());

  return LaunchGame(GameCommandLine(request.account, request.password))
             ? GameStartOutcome::kGameStarted
             : GameStartOutcome::kGameNotStarted;
}

std::string_view GameStartOutcomeName(GameStartOutcome outcome) {
  switch (outcome) {
    case GameStartOutcome::kGameStarted:
      return "kGameStarted";
    case GameStartOutcome::kGameNotStarted:
      return "kGameNotStarted";
    case GameStartOutcome::kCommunityOpened:
      return "kCommunityOpened";
    case GameStartOutcome::kCommunityNotOpened:
      return "kCommunityNotOpened";
    case GameStartOutcome::kAlreadyStarted:
      return "kAlreadyStarted";
  }
  return "?";
}

std::string GameCommandLine(std::string_view account, std::string_view password) {
  std::string line = std::string(kGameExecutable) + " Zephyra";
  if (!account.empty() && !password.empty()) {
    line += " -a ";
    line += account;
    line += " -p ";
    line += password;
  }
  return line;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  constexpr std::string_view kBlanks = " \t";
  std::vector<std::string> words;
  size_t start = commandLine.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    const size_t end = std::min(commandLine.find_first_of(kBlanks, start), commandLine.size());
    words.emplace_back(commandLine.substr(start, end - start));
    start = commandLine.find_first_not_of(kBlanks, end);
  }
  return words;
}

void ResetGameStartForTest() {
  g_gameStartRequested.store(false);
}

}  // namespace app
