/*
 * Checks how processes are found by the title of their window and ended if they belong to the
 * game's folder. The path rule is tested alone first, then real child processes show windows on a
 * private Xvfb display. Each child prints a "ready" line, which a test must read before it
 * searches, or the window might not exist yet. FindWindowProcesses only searches; EndGameClients
 * also decides by folder and ends, and its counts are compared with what became of the children.
 */
#include "platform/GameWindow.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessTermination.h"
#include "platform/X11Windows.h"
#include "tests/startup_platform/ChildProcess.h"
#include "tests/startup_platform/XdgSandbox.h"
#include "tests/startup_platform/XvfbServer.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using startup_test::ChildProcess;

// A folder matches whole path components, so "/games/moon" does not contain
// "/games/moonridge/Game.bin". The root needs its own row because it already ends in a slash. "
// (deleted)" is what Linux appends to the /proc link of a running program whose file was removed.
TEST(ProcessTermination, PathLiesInFolder) {
  const struct {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/games/moon/Game.bin", "/games/moon", true},
      {"/games/moon", "/games/moon", true},
      {"/games/moonridge/Game.bin", "/games/moon", false},
      {"/games/Game.bin", "/games/moon", false},
      {"/games/moon/x (deleted)", "/games/moon", true},
      {"", "/games/moon", false},
      {"/anything", "/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathLiesIn(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

TEST(GameWindow, NothingHappensWithoutADisplay) {
  startup_test::XdgSandbox sandbox;  // restores DISPLAY afterwards
  sandbox.UnsetEnv("DISPLAY");
  const GameClientsOutcome outcome = EndGameClients("Moonridge", sandbox.root().string());
  EXPECT_FALSE(outcome.displayOpened);
  EXPECT_EQ(outcome.ended + outcome.leftAlone, 0);
}

// Windows titled like the game, started from the game folder or elsewhere: only those that
// belong to the game folder are ended.
TEST(GameWindow, OnlyClientsOfTheGameFolderAreEnded) {
  // Declared before the server and so destroyed after it: the environment is restored once the
  // server object is gone.
  startup_test::XdgSandbox sandbox;
  startup_test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const fs::path game = sandbox.root() / "game";
  const fs::path elsewhere = sandbox.root() / "browser";
  fs::create_directories(game);
  fs::create_directories(elsewhere);
  // The same test program is copied to both places, so the rows differ by where the program lies
  // and not by what it does.
  fs::copy_file(TEST_WINDOW, game / "Game.bin");
  fs::copy_file(TEST_WINDOW, elsewhere / "browser");

  // One child per row: program is the file it runs, folder its working folder, and title, naming
  // and pid are handed to it as arguments. Either the program or the working folder inside the
  // game folder is enough to be ended.
  const struct {
    const char* name;
    fs::path program;
    fs::path folder;
    const char* title;
    const char* naming;
    const char* pid;
    bool ended;
  } cases[] = {
      {"game client", game / "Game.bin", game, "Moonridge", "net", "pid", true},
      {"browser tab with the title", elsewhere / "browser", elsewhere, "Moonridge", "net", "pid",
       false},
      {"compatibility layer: only the working folder", elsewhere / "browser", game, "Moonridge",
       "net", "pid", true},
      {"no _NET_WM_PID, legacy title", game / "Game.bin", game, "Moonridge", "legacy", "nopid",
       true},
      {"title that only starts alike", game / "Game.bin", game, "Moonridge - Patch notes", "net",
       "pid", false},
  };
  // Keeps the children alive and in row order, since the last loop pairs children[i] with
  // cases[i].
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (const auto& c : cases) {
    children.push_back(std::make_unique<ChildProcess>(
        c.program.string(), std::vector<std::string>{"client", c.title, c.naming, c.pid},
        c.folder.string()));
    ASSERT_EQ(children.back()->ReadLine(10000).rfind("ready ", 0), 0u) << c.name;
  }

  const WindowProcessSearch search = FindWindowProcesses("Moonridge");
  EXPECT_TRUE(search.displayOpened);
  // Five children run, but "Moonridge - Patch notes" is not an exact title match, which leaves
  // four.
  EXPECT_EQ(search.processes.size(), 4u);
  EXPECT_EQ(search.windowsWithoutProcess, 0) << "the X resource extension names the process";

  const GameClientsOutcome outcome = EndGameClients("Moonridge", game.string());
  EXPECT_TRUE(outcome.displayOpened);
  // Ended are rows one, three and four; the browser tab is found but left alone. The fifth child
  // is in neither count because its title already ruled it out.
  EXPECT_EQ(outcome.ended, 3);
  EXPECT_EQ(outcome.leftAlone, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Asked with no wait in between, so the clients must be gone by the time EndGameClients
    // returns.
    EXPECT_EQ(children[i]->Running(), !cases[i].ended) << cases[i].name;
    if (cases[i].ended) {
      const int status = children[i]->Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << cases[i].name;
    }
  }
}

// With a window manager, its client list names the top-level windows (root's children are
// its frames then); a window it does not list is not looked at.
TEST(GameWindow, WindowManagersClientListIsPreferred) {
  startup_test::XdgSandbox sandbox;
  startup_test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  std::vector<std::unique_ptr<ChildProcess>> clients;
  std::vector<unsigned long> windows;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(std::make_unique<ChildProcess>(
        TEST_WINDOW, std::vector<std::string>{"client", "Moonridge", "net", "pid"},
        sandbox.root().string()));
    const std::string line = clients.back()->ReadLine(10000);
    ASSERT_EQ(line.rfind("ready ", 0), 0u);
    // Skips the six characters of "ready " and reads the window's id as a decimal number.
    windows.push_back(std::stoul(line.substr(6)));
  }
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits, hence the
  // vector of unsigned long. One element is passed, so the list names the second window and leaves
  // out the first, which has the same title.
  XChangeProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&windows[1]), 1);
  // Xlib buffers requests; without this round trip the search could run before the server has set
  // the property.
  XSync(display, False);
  const WindowProcessSearch search = FindWindowProcesses("Moonridge");
  XCloseDisplay(display);
  EXPECT_EQ(search.processes, std::vector<pid_t>{clients[1]->pid()});
}

TEST(ProcessTermination, EndedProcessIsNotSignalledAgain) {
  startup_test::XdgSandbox sandbox;
  ChildProcess child("/bin/sh", {"sh", "-c", "exit 0"}, sandbox.root().string());
  ASSERT_GT(child.pid(), 0);
  // Waiting reaps the child, so its pid no longer names a process when EndProcessInFolder gets it.
  ASSERT_EQ(child.Wait(), 0);
  // Every absolute path lies in "/", so the folder check cannot be what keeps the signal back.
  EXPECT_EQ(EndProcessInFolder(child.pid(), "/", 100), EndOutcome::kAlreadyEnded);
}

}  // namespace
}  // namespace platform
