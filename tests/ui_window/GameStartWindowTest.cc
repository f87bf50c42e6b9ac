// What the window adds to the game start and the page addresses: "-g" and a "sociallogin"
// address start the recording game once with the exact words, with and without the window; a
// missing "Banner.ini" shows its box before the window comes up; Escape ends the window; the game
// a fresh install stored starts from PLAY (through the login page's code) and from "-g".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui_window/WindowFixture.h"

namespace ui_window_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::RunShellCommand;
using testing_support::ShellRun;

class GameStartWindowTest : public WindowFixture {
 protected:
  // The recorder's "arg=" lines, once it wrote them (within the wait), joined by blanks.
  std::string RecordedArguments(const fs::path& record) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::istringstream lines(patch_publish::ReadFile(record));
    std::string words;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("arg=", 0) == 0) words += (words.empty() ? "" : " ") + line.substr(4);
    }
    return words;
  }
  // The X window whose title is exactly `title`; empty when there is none within the wait.
  std::string WaitWindow(const std::string& title) const {
    const ShellRun found =
        RunShellCommand("timeout 30 xdotool search --sync --name " + Quote("^" + title + "$"));
    std::istringstream ids(found.output);
    std::string id;
    ids >> id;
    return id;
  }
};

TEST_F(GameStartWindowTest, SocialStartsRunTheGameOnceWithTheAccountAndEndWithZero) {
  PrepareGame();
  fs::copy_file(GAME_RECORDER, install() / "Game.bin");
  struct Row {
    std::vector<std::string> arguments;
    bool headless;
  };
  const Row rows[] = {
      {{"-g", "-a", "acct", "-p", "pw"}, false},
      {{"-g", "-a", "acct", "-p", "pw", "--headless"}, true},
      {{"corvanetsm:acct/pw/sociallogin"}, false},
      {{"corvanetsm:acct/pw/sociallogin", "--headless"}, true},
  };
  int index = 0;
  for (const Row& row : rows) {
    const fs::path record = install() / ("started" + std::to_string(index++) + ".txt");
    std::string named;
    for (const std::string& word : row.arguments) named += word + " ";
    StartLauncher(row.arguments, {"GAME_RECORD_FILE=" + record.string()});
    EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(0)) << named;
    EXPECT_EQ(RecordedArguments(record), "Game.bin Zephyra -a acct -p pw") << named;
    // No session ran: the game starts before any.
    EXPECT_EQ(SessionsStarted(), 0u) << named;
  }
  // One record per start: the game ran once for each of them.
  size_t records = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(install())) {
    records += entry.path().filename().string().rfind("started", 0) == 0;
  }
  EXPECT_EQ(records, std::size(rows));
}

// A game that cannot start is said: with the window in a box naming the file and the cause
// (then the launcher ends with 0), on the console in a line on standard error and status 8; the
// error report has it either way.
TEST_F(GameStartWindowTest, AGameThatCannotStartIsSaid) {
  PrepareGame();
  patch_publish::WriteFile(install() / "Game.bin", "#!/bin/sh\nexit 0\n");
  fs::permissions(install() / "Game.bin", fs::perms::owner_read | fs::perms::owner_write);
  const std::string cause = "Game.bin is not executable (Permission denied).";

  StartLauncher({"-g", "-a", "acct", "-p", "pw"});
  const std::string box = WaitWindow("Game start");
  ASSERT_FALSE(box.empty()) << Report();
  Screenshot("game-start-box");
  EXPECT_TRUE(desktop_->Xdotool("windowfocus --sync " + box + " key Return"));
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(0));
  EXPECT_NE(Report().find("StartGame: The game cannot be started: "), std::string::npos)
      << Report();
  EXPECT_NE(Report().find(cause), std::string::npos) << Report();

  fs::remove(install() / "launcher.out");
  StartLauncher({"-g", "-a", "acct", "-p", "pw", "--headless"});
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(8));
  const std::string output = patch_publish::ReadFile(install() / "launcher.out");
  EXPECT_NE(output.find("Launcher: The game cannot be started: "), std::string::npos) << output;
  EXPECT_NE(output.find(cause), std::string::npos) << output;
  EXPECT_EQ(output.find("pw"), std::string::npos) << output;
}

TEST_F(GameStartWindowTest, MissingBannerShowsItsBoxThenTheWindowAndEscapeEndsIt) {
  PrepareGame(0, /*banner=*/false);
  StartLauncher();
  const std::string box = WaitWindow("error..");
  ASSERT_FALSE(box.empty()) << Report();
  EXPECT_TRUE(desktop_->Xdotool("windowfocus --sync " + box + " key Return"));

  const AccessibleSnapshot up = WaitAccessible(WindowUp);
  ASSERT_TRUE(WindowUp(up)) << up.Describe();
  const std::string window = WaitWindow("Moonridge");
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(desktop_->Xdotool("windowfocus --sync " + window + " key Escape"));
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The published game is a program (the recorder): what a fresh install stored is what starts.
// In the window PLAY, clicked as a person would, opens the login page, whose code starts it; on
// the console "-g" starts it after a console install.
TEST_F(GameStartWindowTest, AFreshInstallsGameStartsFromPlayAndFromDashG) {
  patch_publish::WriteFile(game() / "Game.bin", patch_publish::ReadFile(GAME_RECORDER));
  PrepareGame();
  // The login page sends the player on by script, as a login server does once signed in.
  const std::string code(64, 'c');
  patch_publish::WriteFile(root() / "login.html",
                           "<html><body><script>location.href = '/content_only_launcher?code=" +
                               code + "x&state=xyz';</script></body></html>\n");
  patch_publish::WriteFile(install() / "LauncherMod.ini",
                           "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_WEB_LOGIN=http://" +
                               http_.Address() + "/login.html\r\n");
  const std::vector<std::string> inputs = {"Banner.ini", "Launcher.exe", "LauncherMod.ini",
                                           "UpgradeClient.bin"};
  struct Row {
    const char* how;
    bool window;
    std::string words;  // the game's command line
  };
  const Row rows[] = {
      {"PLAY in the window", true, "Game.bin Zephyra -a " + code + " -p Oauth2"},
      {"-g on the console", false, "Game.bin Zephyra -a acct -p pw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    // A fresh install: the folder holds only what the player was given.
    for (const fs::directory_entry& entry : fs::directory_iterator(install())) {
      if (std::find(inputs.begin(), inputs.end(), entry.path().filename()) == inputs.end()) {
        fs::remove_all(entry.path());
      }
    }
    const fs::path record =
        temp_.path() / (std::string(row.window ? "window" : "console") + ".txt");
    const std::vector<std::string> environment = {"GAME_RECORD_FILE=" + record.string()};
    if (row.window) {
      StartLauncher({}, environment);
      const AccessibleSnapshot done = WaitAccessible([](const AccessibleSnapshot& snapshot) {
        return snapshot.Find("button", "Play").enabled;
      });
      const AccessibleItem play = done.Find("button", "Play");
      ASSERT_TRUE(play.enabled) << done.Describe() << Report();
      EXPECT_FALSE(fs::exists(record)) << "the game ran before PLAY";
      desktop_->ParkPointer();
      EXPECT_TRUE(Click(play));
    } else {
      StartLauncher({"--headless"}, environment);
      ASSERT_EQ(WaitExit(std::chrono::seconds(60)), std::optional<int>(0))
          << patch_publish::ReadFile(install() / "launcher.out");
      EXPECT_FALSE(fs::exists(record)) << "the game ran after the session";
      StartLauncher({"-g", "-a", "acct", "-p", "pw", "--headless"}, environment);
    }
    EXPECT_EQ(RecordedArguments(record), row.words) << Report();
    EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(0));
    // The session's bytes, installed as a program, started in the game folder.
    EXPECT_EQ(patch_publish::ReadFile(install() / "Game.bin"),
              patch_publish::ReadFile(GAME_RECORDER));
    EXPECT_EQ(fs::status(install() / "Game.bin").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_NE(
        patch_publish::ReadFile(record).find("cwd=" + fs::canonical(install()).string() + "\n"),
        std::string::npos)
        << patch_publish::ReadFile(record);
    if (row.window) {
      EXPECT_NE(Report().find("Create Web Success!"), std::string::npos) << Report();
    }
  }
}

}  // namespace
}  // namespace ui_window_test
