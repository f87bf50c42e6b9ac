#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/GameStart.h"
#include "core/Deployment.h"
#include "platform/UniqueFd.h"
#include "report/ErrorReport.h"
#include "tests/support/TempFolder.h"

namespace app {
namespace {

using testing_support::TempFolder;

// The game runs detached, so its record can appear after StartGame has returned. This is only the
// upper limit; a record that never comes costs the whole wait.
constexpr auto kRecordWait = std::chrono::seconds(20);

// A game folder with the recording stand-in as its game executable (under `gameName`), a
// fresh once-per-process flag, the error report as at process start (it counts an entry equal
// to the last one instead of writing it again, whichever folder that went to), and the
// deployment's game wrapper set for the test's length.
class GameFolder {
 public:
  // A null `gameName` leaves the folder without a game executable, so that a test can put
  // something else there.
  explicit GameFolder(const char* gameName = "Game.bin", const std::string& wrapper = "")
      : saved_(core::Deployment()) {
    if (gameName) CopyRecorder(gameName);
    setenv("GAME_RECORD_FILE", RecordPath().c_str(), 1);
    core::DeploymentSettings settings = saved_;
    settings.gameWrapper = wrapper;
    core::SetDeployment(settings);
    ResetGameStartForTest();
    report::ResetBannersForTest();
  }
  ~GameFolder() {
    core::SetDeployment(saved_);
    unsetenv("GAME_RECORD_FILE");
  }

  const TempFolder& temp() const { return temp_; }
  // Canonical, as the launcher and the game see their working folder.
  std::filesystem::path Folder() const { return std::filesystem::canonical(temp_.path()); }
  std::filesystem::path Path(const char* name) const { return Folder() / name; }
  void CopyRecorder(const char* name) const {
    std::filesystem::copy_file(GAME_RECORDER, Path(name));
  }
  std::string RecordPath() const { return Path("started.txt").string(); }

  // The lines the stand-in wrote, or empty when it did not run within kRecordWait.
  std::vector<std::string> Record() const {
    const auto deadline = std::chrono::steady_clock::now() + kRecordWait;
    while (!temp_.Exists("started.txt") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::string text = temp_.Read("started.txt");
    // Each round takes the text before the first line end and erases it together with that line
    // end; a last piece without one is dropped.
    for (size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
      lines.push_back(text.substr(0, end));
    }
    return lines;
  }
  // Only the "arg=" lines, without the mark.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args;
    // Record does the waiting, so a caller needs no wait of its own before asking for the
    // arguments.
    for (const std::string& line : Record()) {
      if (line.rfind("arg=", 0) == 0) args.push_back(line.substr(4));
    }
    return args;
  }

 private:
  TempFolder temp_;
  // The settings found at construction; the destructor puts them back, so one test's wrapper does
  // not reach the next.
  core::DeploymentSettings saved_;
};

GameStartRequest Request(std::string account, std::string password, bool social = false) {
  GameStartRequest request;
  request.account = std::move(account);
  request.password = std::move(password);
  request.socialLogin = social;
  request.communityUrl = "about:blank";  // refused by the opener: no browser in tests
  return request;
}

TEST(GameStart, CommandLineForms) {
  // The literal is the whole command line with an empty account, 26 bytes long. The account gets
  // 2047 - 26 = 2021 bytes, which makes the line exactly 2047, the longest one accepted.
  const std::string longCode(2047 - std::string("Game.bin Zephyra -a  -p pw").size(), 'c');
  const struct {
    const char* name;
    std::string account;
    std::string password;
    std::vector<std::string> expected;  // argv from argv[0]
  } cases[] = {
      {"account and password",
       "player1",
       "secret",
       {"Game.bin", "Zephyra", "-a", "player1", "-p", "secret"}},
      {"a password with a blank is two words",
       "player1",
       "two words",
       {"Game.bin", "Zephyra", "-a", "player1", "-p", "two", "words"}},
      {"empty account: no account arguments", "", "secret", {"Game.bin", "Zephyra"}},
      {"empty password: no account arguments", "player1", "", {"Game.bin", "Zephyra"}},
      {"no values", "", "", {"Game.bin", "Zephyra"}},
      {"the longest command line",
       longCode,
       "pw",
       {"Game.bin", "Zephyra", "-a", longCode, "-p", "pw"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case also resets the once-per-process flag; without that, every case
    // after the first would give kAlreadyStarted.
    GameFolder folder;
    EXPECT_EQ(StartGame(Request(c.account, c.password)).outcome, GameStartOutcome::kGameStarted)
        << c.name;
    EXPECT_EQ(folder.Arguments(), c.expected) << c.name;
  }
}

TEST(GameStart, GameRunsInTheLauncherFolderDetachedWithoutItsDescriptors) {
  GameFolder folder;
  // Neither close-on-exec nor inheritable descriptors of the launcher reach the game.
  const platform::UniqueFd plain(open(folder.RecordPath().c_str(), O_RDONLY | O_CREAT, 0600));
  // This one is closed by exec itself; `plain` has no such flag and would stay open in the game
  // unless the start code keeps it out.
  const platform::UniqueFd closeOnExec(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(plain.IsValid() && closeOnExec.IsValid());
  // Opening `plain` created an empty file at the record's path. Left there, it would end the wait
  // in Record at once, with no lines.
  std::filesystem::remove(folder.RecordPath());
  ASSERT_EQ(StartGame(Request("a", "b")).outcome, GameStartOutcome::kGameStarted);
  const std::vector<std::string> record = folder.Record();
  ASSERT_GE(record.size(), 3u);
  EXPECT_EQ(record[0], "cwd=" + folder.Folder().string());
  // The game's session id equals its process id, so it leads a session of its own instead of
  // staying in the launcher's.
  EXPECT_EQ(record[1], "own-session=1");
  EXPECT_EQ(record[2], "open-fds=");
}

TEST(GameStart, StartsOnceOnly) {
  GameFolder folder;
  ASSERT_EQ(StartGame(Request("a", "b")).outcome, GameStartOutcome::kGameStarted);
  // The first game's record must have arrived before it is removed; a late one would look like a
  // second start.
  ASSERT_FALSE(folder.Record().empty());
  std::filesystem::remove(folder.RecordPath());
  // With connect.ini gone, a refused start that still wrote it would show.
  std::filesystem::remove(folder.Path("connect.ini"));
  EXPECT_EQ(StartGame(Request("a", "b")).outcome, GameStartOutcome::kAlreadyStarted);
  EXPECT_EQ(StartGame(Request("", "", true)).outcome, GameStartOutcome::kAlreadyStarted);
  // Give a wrongly started second game the time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(folder.temp().Exists("started.txt"));
  EXPECT_FALSE(folder.temp().Exists("connect.ini"));
}

TEST(GameStart, ExecutableFoundInAnyLetterCase) {
  // Only the name on disk varies: the first argument stays "Game.bin" however the file is spelled.
  for (const char* name : {"game.bin", "GAME.BIN", "gAmE.BiN"}) {
    GameFolder folder(name);
    EXPECT_EQ(StartGame(Request("a", "b")).outcome, GameStartOutcome::kGameStarted) << name;
    EXPECT_EQ(folder.Arguments(),
              (std::vector<std::string>{"Game.bin", "Zephyra", "-a", "a", "-p", "b"}))
        << name;
  }
}

TEST(GameStart, WrapperRunsInFrontOfTheGame) {
  GameFolder folder("game.bin", "");
  folder.CopyRecorder("echo-wrapper");
  core::DeploymentSettings settings = core::Deployment();
  // The wrapper's path is known only once the folder exists, so it is set here and not in the
  // constructor. The two blanks before --flag must not produce an empty argument.
  core::ApplyDeploymentOverrides(
      "gameWrapper = " + folder.Path("echo-wrapper").string() + "  --flag\n", &settings);
  core::SetDeployment(settings);
  ASSERT_EQ(StartGame(Request("player1", "two words")).outcome, GameStartOutcome::kGameStarted);
  // Behind a wrapper the game is named by its full path in the spelling found on disk, "game.bin",
  // not by the fixed "Game.bin" of a direct start.
  EXPECT_EQ(folder.Arguments(),
            (std::vector<std::string>{folder.Path("echo-wrapper").string(), "--flag",
                                      folder.Path("game.bin").string(), "Zephyra", "-a", "player1",
                                      "-p", "two", "words"}));
}

// A game that does not start is said: the result names the file and the cause, the error
// report has the same line, and the account's values appear in neither.
TEST(GameStart, GameNotStarted) {
  // One byte more than the longest accepted line: 2048 - 26 = 2022 bytes of account.
  const std::string tooLong(2048 - std::string("Game.bin Zephyra -a  -p pw").size(), 'c');
  enum class Game { kNone, kFolder, kRecorder, kNotExecutable, kWindowsProgram };
  const struct {
    const char* name;
    Game game;
    const char* wrapper;
    std::string account;
    const char* problem;  // expected in the result, after the game folder's path where named
    const char* report;   // expected in the error report
  } cases[] = {
      {"no Game.bin", Game::kNone, "", "a", "/Game.bin is missing; a file check installs it again.",
       "StartGame: The game cannot be started: "},
      {"no Game.bin behind a wrapper", Game::kNone, "/bin/true", "a", "/Game.bin is missing",
       "StartGame: The game cannot be started: "},
      {"Game.bin is a folder", Game::kFolder, "", "a", "/game.bin is missing",
       "StartGame: The game cannot be started: "},
      {"Game.bin without the executable bit", Game::kNotExecutable, "", "a",
       "/Game.bin is not executable (Permission denied).",
       "StartGame: The game cannot be started: "},
      {"Game.bin for another system", Game::kWindowsProgram, "", "a",
       "/Game.bin is no program for this system (Exec format error); gameWrapper in "
       "deployment.ini runs it through a compatibility layer.",
       "StartGame: The game cannot be started: "},
      {"the wrapper does not exist", Game::kRecorder, "/nonexistent/wrapper", "a",
       "The game cannot be started: its compatibility layer /nonexistent/wrapper (gameWrapper in "
       "deployment.ini) cannot be run (No such file or directory).",
       "StartGame: The game cannot be started: its compatibility layer /nonexistent/wrapper"},
      {"command line over 2047 bytes", Game::kRecorder, "", tooLong,
       "The game cannot be started: its command line is longer than 2047 bytes.",
       "StartGame: the command line of 2048 bytes is longer than 2047; the game is not "
       "started\r\n"},
  };
  for (const auto& c : cases) {
    // Only kRecorder gets a working game, so the failures in its rows come from the wrapper or the
    // command line.
    GameFolder folder(c.game == Game::kRecorder ? "Game.bin" : nullptr, c.wrapper);
    if (c.game == Game::kFolder) std::filesystem::create_directory(folder.Path("game.bin"));
    if (c.game == Game::kNotExecutable) folder.temp().Write("Game.bin", "#!/bin/sh\nexit 0\n");
    if (c.game == Game::kWindowsProgram) {
      // The explicit length of 8 keeps the zero bytes; taken as a plain C string, the header would
      // end at the first of them.
      folder.temp().Write("Game.bin", std::string("MZ\x90\0\3\0\0\0", 8) + "PE");
      // The file needs the executable bit, or the start would fail with "Permission denied" before
      // its format is looked at.
      std::filesystem::permissions(folder.Path("Game.bin"), std::filesystem::perms::owner_all);
    }
    const GameStartResult started = StartGame(Request(c.account, "pw"));
    EXPECT_EQ(started.outcome, GameStartOutcome::kGameNotStarted) << c.name;
    EXPECT_NE(started.problem.find(c.problem), std::string::npos)
        << c.name << ": " << started.problem;
    EXPECT_EQ(started.problem.find("pw"), std::string::npos) << c.name;
    // connect.ini is written even when the game then fails to start.
    EXPECT_EQ(folder.temp().Read("connect.ini").rfind("Server=", 0), 0u) << c.name;
    const std::string report = folder.temp().Read("UpgradeErrorReport.txt");
    EXPECT_NE(report.find(c.report), std::string::npos) << c.name << ": " << report;
    EXPECT_EQ(report.find("pw"), std::string::npos) << c.name;
  }
}

TEST(GameStart, ConnectIniThatCannotBeWrittenDoesNotStopTheGame) {
  const struct {
    const char* name;
    bool serverRecord;  // UpgradeClient.bin present
    bool connectIsFolder;
  } cases[] = {
      {"UpgradeClient.bin present: connect.ini kept", true, false},
      {"connect.ini cannot be written", false, true},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    // The list offers a server other than "kept", so an unwanted rewrite of connect.ini would
    // change its contents.
    folder.temp().Write("connects.ini", "a=h1,1\n");
    if (c.serverRecord) folder.temp().Write("UpgradeClient.bin", "record");
    if (c.connectIsFolder) {
      // A folder under that name cannot be opened for writing, whatever the user's rights, so the
      // write fails even for root.
      std::filesystem::create_directory(folder.Path("connect.ini"));
    } else {
      folder.temp().Write("connect.ini", "Server=kept,1\r\n");
    }
    EXPECT_EQ(StartGame(Request("a", "b")).outcome, GameStartOutcome::kGameStarted) << c.name;
    EXPECT_FALSE(folder.Arguments().empty()) << c.name;
    if (c.serverRecord) {
      EXPECT_EQ(folder.temp().Read("connect.ini"), "Server=kept,1\r\n") << c.name;
    }
    // Neither case counts as an error worth an entry: the report stays empty or absent.
    EXPECT_EQ(folder.temp().Read("UpgradeErrorReport.txt"), "") << c.name;
  }
}

TEST(GameStart, IdcIniSendsThePlayerToTheCommunityPage) {
  // The rows show that without IDC.ini the game starts even with no account. With the file, an
  // account starts it at Select 0 and 2; social login alone starts it at 0 and -1 but not at 1.
  const struct {
    const char* name;
    const char* idcName;  // nullptr: no IDC.ini
    const char* idc;
    std::string account;
    bool social;
    GameStartOutcome expected;
  } cases[] = {
      {"IDC.ini, no account, no social login", "IDC.ini", "Save=0\n", "", false,
       GameStartOutcome::kCommunityNotOpened},
      {"idc.ini spelled otherwise", "iDc.INI", "", "", false,
       GameStartOutcome::kCommunityNotOpened},
      {"IDC.ini with an account", "IDC.ini", "Select=0\n", "a", false,
       GameStartOutcome::kGameStarted},
      {"IDC.ini, social login, Select 0", "IDC.ini", "Select=0\n", "", true,
       GameStartOutcome::kGameStarted},
      {"Select 1, social login, no account", "IDC.ini", "Select=1\n", "", true,
       GameStartOutcome::kCommunityNotOpened},
      {"Select 2 with an account", "IDC.ini", "Select=2\n", "a", false,
       GameStartOutcome::kGameStarted},
      {"Select -1, social login", "IDC.ini", "Select=-1\n", "", true,
       GameStartOutcome::kGameStarted},
      {"no IDC.ini, no account", nullptr, nullptr, "", false, GameStartOutcome::kGameStarted},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    if (c.idcName) folder.temp().Write(c.idcName, c.idc);
    // The password is given in every row, so an empty account is what leaves the request without a
    // login.
    EXPECT_EQ(StartGame(Request(c.account, "pw", c.social)).outcome, c.expected) << c.name;
    // Every path writes connect.ini: the community page draws a server as well.
    EXPECT_EQ(folder.temp().Read("connect.ini"),
              "Server=" + core::Deployment().loginHost + ",6543\r\n")
        << c.name;
    if (c.expected == GameStartOutcome::kGameStarted) {
      // Record waits for the detached game, so this also proves that it really ran and not only
      // that the outcome says so.
      EXPECT_FALSE(folder.Record().empty()) << c.name;
    } else {
      EXPECT_FALSE(folder.temp().Exists("started.txt")) << c.name;
    }
  }
}

}  // namespace
}  // namespace app
