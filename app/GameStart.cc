#include "app/GameStart.h"

#include <atomic>
#include <cerrno>
#include <cstring>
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

GameStartResult OpenCommunityInstead(const GameStartRequest& request) {
  return {OpenCommunityPage(request.communityUrl) ? GameStartOutcome::kCommunityOpened
                                                  : GameStartOutcome::kCommunityNotOpened,
          {}};
}

// The absolute form of `path` for messages; `path` itself when it cannot be made.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

GameStartResult NotStarted(std::string problem) {
  report::WriteReport(u"StartGame: %s\n", problem);
  return {GameStartOutcome::kGameNotStarted, std::move(problem)};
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

GameStartResult LaunchGame(const std::string& commandLine, const GameStartRequest& request) {
  if (commandLine.size() > kMaxCommandLine) {
    // The command line holds the password: only its length is reported.
    report::WriteReport(
        u"StartGame: the command line of %d bytes is longer than %d; the game "
        u"is not started\n",
        static_cast<int>(commandLine.size()), static_cast<int>(kMaxCommandLine));
    return {GameStartOutcome::kGameNotStarted,
            "The game cannot be started: its command line is longer than " +
                std::to_string(kMaxCommandLine) + " bytes."};
  }
  const std::string gamePath = platform::ResolveGamePath(kGameExecutable);
  if (platform::GetPathKind(gamePath) != platform::PathKind::kFile) {
    return NotStarted(GameStartProblem(Absolute(gamePath), false, ENOENT));
  }
  if (request.proveGame) {
    if (std::string problem = request.proveGame(gamePath); !problem.empty()) {
      return NotStarted(std::move(problem));
    }
  }
  const GameProcess process = GameProcessFor(gamePath, SplitCommandLine(commandLine));
  const int error = platform::SpawnDetached(process.program, process.argv);
  if (error == 0) return {GameStartOutcome::kGameStarted, {}};
  const bool wrapper = !core::Deployment().gameWrapper.empty();
  // A wrapper that runs but refuses the game is the wrapper's to say; here only its own start.
  return NotStarted(
      GameStartProblem(wrapper ? process.program : Absolute(gamePath), wrapper, error));
}

}  // namespace

GameStartResult StartGame(const GameStartRequest& request) {
  if (g_gameStartRequested.exchange(true)) return {GameStartOutcome::kAlreadyStarted, {}};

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

  return LaunchGame(GameCommandLine(request.account, request.password), request);
}

std::string GameStartProblem(std::string_view program, bool wrapper, int error) {
  std::string text = "The game cannot be started: ";
  if (wrapper) {
    text += "its compatibility layer " + std::string(program) +
            " (gameWrapper in deployment.ini) cannot be run (" + std::strerror(error) + ").";
    return text;
  }
  text += std::string(program);
  switch (error) {
    case ENOENT:
      text += " is missing; a file check installs it again.";
      break;
    case EACCES:
      text += " is not executable (" + std::string(std::strerror(error)) + ").";
      break;
    case ENOEXEC:
      text += " is no program for this system (" + std::string(std::strerror(error)) +
              "); gameWrapper in deployment.ini runs it through a compatibility layer.";
      break;
    default:
      text += ": " + std::string(std::strerror(error)) + ".";
      break;
  }
  return text;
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
