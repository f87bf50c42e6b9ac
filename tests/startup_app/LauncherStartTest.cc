// The built Launcher.exe started in its three roles, through its URL protocol, a second time
// while it runs, and from folders it must refuse or leave.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/RegistryStore.h"
#include "tests/startup_app/LauncherGame.h"
#include "tests/startup_platform/ChildProcess.h"
#include "tests/startup_platform/XvfbServer.h"
#include "tests/support/FileContents.h"
#include "tests/support/LocalHttpServer.h"

namespace startup_test {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegistryStore;
using testing_support::ReadFile;

// Generous: the sanitizer build starts slowly on a loaded machine.
constexpr int kLineWaitMs = 30000;
// Limit for a process that is not the test's child, so neither a pipe nor a wait status can report
// on it.
constexpr auto kProcessWait = std::chrono::seconds(30);

// Reads the launcher's output until its session runs (the first status line).
bool WaitForSession(ChildProcess& child) {
  // An empty result means timeout, end of output or a blank line, and each ends the search as a
  // failure. The limit applies to one line, so a launcher that keeps printing may take longer in
  // total.
  for (std::string line; !(line = child.ReadLine(kLineWaitMs)).empty();) {
    if (line.find("Checking...") != std::string::npos) return true;
  }
  return false;
}

// Death by a signal, and the -1 of a failed Wait(), both give -1, so neither can pass for an
// expected exit status.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The launcher writes this value from its own process, so the store is opened anew on each call.
// The read's status is dropped: callers compare the result with a full path.
std::string InstallPath() {
  std::string value;
  RegistryStore(RegistryStore::DefaultPath())
      .ReadValue(RegistryHive::kLocalMachine, "SOFTWARE\\Tessmoor", "InstallPath", &value);
  return value;
}

class LauncherStart : public ::testing::Test {
 protected:
  std::string Folder() const { return game_.folder().string(); }
  std::string In(std::string_view name) const { return (game_.folder() / name).string(); }

  LauncherGame game_;
};

// Each role is judged by the pid the test started, so the hand-over to the copy must replace the
// image in that same process; a copy started as a child would fail the checks. Only argv[0] may
// change on the way: "Launcher.exe -a bob" must become "_Launcher.exe -a bob".
TEST_F(LauncherStart, RunsAsTheCopyUnlessItIsOneOrWasRestarted) {
  struct Role {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* runsAs;
    std::vector<std::string> runsWith;
    // False for "-noreborn": that start makes no copy, so a second start would find nothing in
    // use.
    bool holdsCopyLock;
  };
  const Role roles[] = {
      {"plain start",
       "Launcher.exe",
       {"Launcher.exe", "-a", "bob"},
       "_Launcher.exe",
       {"_Launcher.exe", "-a", "bob"},
       true},
      {"the copy", "_Launcher.exe", {"_Launcher.exe"}, "_Launcher.exe", {"_Launcher.exe"}, true},
      {"self-update restart",
       "Launcher.exe",
       {"Launcher.exe", "-noreborn", "-q"},
       "Launcher.exe",
       {"Launcher.exe", "-noreborn", "-q"},
       false},
  };
  for (const Role& role : roles) {
    SCOPED_TRACE(role.name);
    // The rows share one game folder. A copy left by the row before would hide a launcher that
    // makes none, and would fail the "-noreborn" row, which expects no copy.
    fs::remove(In("_Launcher.exe"));
    if (std::string_view(role.program) == "_Launcher.exe") {
      fs::copy_file(In("Launcher.exe"), In("_Launcher.exe"));
    }
    // Started outside the game folder, so the working folder check below passes only if the
    // launcher moved there itself.
    ChildProcess launcher(In(role.program), role.args, game_.sandbox().root().string());
    // The status line comes from the running session, after any hand-over. Looking at the process
    // earlier could still show the first image.
    ASSERT_TRUE(WaitForSession(launcher));

    EXPECT_EQ(ExecutableOf(launcher.pid()), In(role.runsAs));
    EXPECT_EQ(ArgumentsOf(launcher.pid()), role.runsWith);
    EXPECT_EQ(WorkingFolderOf(launcher.pid()), Folder());
    if (std::string_view(role.runsAs) == "Launcher.exe") {
      EXPECT_FALSE(fs::exists(In("_Launcher.exe")));
    } else {
      EXPECT_EQ(ReadFile(In("_Launcher.exe")), ReadFile(In("Launcher.exe")));
      EXPECT_EQ(fs::status(In("_Launcher.exe")).permissions() & fs::perms::owner_exec,
                fs::perms::owner_exec);
    }

    if (role.holdsCopyLock) {
      // A second start finds the copy in use, says so and ends; the first runs on.
      ChildProcess second(In("Launcher.exe"), {"Launcher.exe"}, "/",
                          ChildProcess::Errors::kWithOutput);
      // Read before Wait(): a child blocked on a full pipe would never end.
      const std::string output = second.ReadRest(kLineWaitMs);
      EXPECT_EQ(ExitCode(second.Wait()), 6) << output;
      EXPECT_EQ(output.find("Err Return"), std::string::npos) << output;
      EXPECT_NE(output.find("Launcher: another launcher already runs in " + Folder() +
                            " (process " + std::to_string(launcher.pid()) + ")"),
                std::string::npos)
          << output;
      // The refused start must leave the first launcher and its copy as they were.
      EXPECT_TRUE(launcher.Running());
      EXPECT_TRUE(fs::exists(In("_Launcher.exe")));
    }

    // Stopped like a closed window: the session ends unfinished, with the stop's status.
    kill(launcher.pid(), SIGTERM);
    // The launcher has to catch SIGTERM and exit by itself with 130; if the signal killed it,
    // ExitCode would give -1.
    EXPECT_EQ(ExitCode(launcher.Wait()), 130);
  }
}

// Two complete game folders exist, and the launcher is started from the unregistered one. Where
// the new copy appears, and what InstallPath holds afterwards, show which folder it settled in.
TEST_F(LauncherStart, AnAddressOrUrlSwitchMovesToTheRegisteredFolder) {
  const fs::path registered = game_.sandbox().root() / "registered game";
  game_.MakeGameFolder(registered);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool moves;
  };
  // The scheme is matched in either case, and "-url" counts at the end of the arguments too. An
  // address in argv[0] does not count, since that is the program's name and not an argument.
  const Case cases[] = {
      {"address argument", {"Launcher.exe", "corvanetsm:bob/pw", "-l", "launch"}, true},
      {"address in capitals", {"Launcher.exe", "CORVANETSM:bob/pw", "-l", "launch"}, true},
      {"-url", {"Launcher.exe", "-l", "launch", "-url"}, true},
      {"address as the program", {"corvanetsm:bob/pw", "-l", "launch"}, false},
      {"no address", {"Launcher.exe", "-l", "launch"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryStore store(RegistryStore::DefaultPath());
    // Set again for each row, because a start that does not move replaces the value with its own
    // folder.
    ASSERT_EQ(store.CreateKey(RegistryHive::kLocalMachine, "SOFTWARE\\Tessmoor"),
              platform::RegistryStatus::kOk);
    ASSERT_EQ(store.SetValue(RegistryHive::kLocalMachine, "SOFTWARE\\Tessmoor", "InstallPath",
                             registered.string()),
              platform::RegistryStatus::kOk);
    // Both folders are cleared, so a copy found after the run was made by this row's start.
    fs::remove(In("_Launcher.exe"));
    fs::remove(registered / "_Launcher.exe");

    // The reporting mode with "launch" sends nothing and ends: the start-up alone is seen.
    ChildProcess launcher(In("Launcher.exe"), c.args, "/");
    EXPECT_EQ(ExitCode(launcher.Wait()), 0);

    const fs::path expected = c.moves ? registered : game_.folder();
    // After a move the registered value stands; otherwise the launcher has registered the folder
    // it was started from.
    EXPECT_EQ(InstallPath(), expected.string());
    EXPECT_TRUE(fs::exists(expected / "_Launcher.exe"));
    EXPECT_EQ(fs::exists((c.moves ? game_.folder() : registered) / "_Launcher.exe"), false);
  }
}

// The limit itself is still allowed: a report of 500000 bytes stays, one of 500001 is deleted.
TEST_F(LauncherStart, AnErrorReportOverTheLimitIsDeletedFirst) {
  for (const size_t size : {500000u, 500001u}) {
    SCOPED_TRACE(size);
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // the launcher starts.
    std::ofstream(In("UpgradeErrorReport.txt"), std::ios::binary) << std::string(size, 'x');
    ChildProcess launcher(In("Launcher.exe"), {"Launcher.exe", "-noreborn", "-l", "launch"},
                          Folder());
    EXPECT_EQ(ExitCode(launcher.Wait()), 0);
    EXPECT_EQ(fs::exists(In("UpgradeErrorReport.txt")), size <= 500000);
  }
}

// The refusal has to come before any trace is left: no copy in the folder and no registry store.
TEST_F(LauncherStart, RefusesToRunInsideSystem32) {
  const fs::path system32 = game_.sandbox().root() / "windows" / "system32";
  game_.MakeGameFolder(system32);
  ChildProcess launcher((system32 / "Launcher.exe").string(), {"Launcher.exe"}, "/",
                        ChildProcess::Errors::kWithOutput);
  const std::string output = launcher.ReadRest(kLineWaitMs);
  EXPECT_EQ(ExitCode(launcher.Wait()), 1);
  EXPECT_NE(output.find("can't open at system32!!"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(system32 / "_Launcher.exe"));
  EXPECT_FALSE(fs::exists(RegistryStore::DefaultPath()));
}

// Both windows come from the same program with the same title and differ only in file name and
// folder, so a launcher that went by title alone would end the browser too.
TEST_F(LauncherStart, EndsTheGameClientOfItsFolderAndLeavesOthers) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const fs::path browserFolder = game_.sandbox().root() / "browser";
  fs::create_directories(browserFolder);
  fs::copy_file(TEST_WINDOW, In("Game.bin"));
  fs::copy_file(TEST_WINDOW, browserFolder / "browser");
  const std::vector<std::string> window = {"client", "Moonridge", "net", "pid"};
  ChildProcess gameClient(In("Game.bin"), window, Folder());
  ChildProcess browser((browserFolder / "browser").string(), window, browserFolder.string());
  // "ready" is printed once the window exists on the X server. Without this wait the launcher
  // could look before there is anything to find.
  ASSERT_EQ(gameClient.ReadLine(kLineWaitMs).rfind("ready ", 0), 0u);
  ASSERT_EQ(browser.ReadLine(kLineWaitMs).rfind("ready ", 0), 0u);

  ChildProcess launcher(In("Launcher.exe"), {"Launcher.exe", "-noreborn", "-l", "launch"}, "/");
  EXPECT_EQ(ExitCode(launcher.Wait()), 0);

  const int status = gameClient.Wait();
  // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(browser.Running());
}

TEST_F(LauncherStart, ReportingModeSendsTheInstallReportAndEnds) {
  testing_support::LocalHttpServer server;
  ASSERT_FALSE(server.address().empty());
  // Kept in a constant because the same text goes into the settings and must be absent from the
  // report file at the end.
  constexpr std::string_view kKey = "startuptestkey000000000000000000";
  std::ofstream(In("deployment.ini"))
      << "launchLogServer=" << server.address() << "\nlaunchLogKey=" << kKey << "\n";
  std::ofstream(In("locate.ini")) << "locate=br\n";

  ChildProcess launcher(In("Launcher.exe"), {"Launcher.exe", "-l", "inst"}, "/");
  EXPECT_EQ(ExitCode(launcher.Wait()), 0);

  const std::vector<std::string> targets = server.Targets();
  ASSERT_EQ(targets.size(), 1u);
  // rfind from position 0 matches only at the start. The values after "mac=" and "time=" depend on
  // the machine and the moment, so the target is checked in pieces around them.
  EXPECT_EQ(targets[0].rfind("/?mark=001&log=I&mac=", 0), 0u) << targets[0];
  EXPECT_NE(targets[0].find("&pid=TS01&locate=br&time="), std::string::npos) << targets[0];
  const std::string report = ReadFile(In("UpgradeErrorReport.txt"));
  EXPECT_NE(report.find("Send LaunchLog OK [" + server.address()), std::string::npos) << report;
  EXPECT_EQ(report.find(kKey), std::string::npos);
}

// The process whose executable is `path`, once one runs; 0 after the wait.
pid_t WaitForProcessOf(const std::string& path) {
  // The steady clock keeps the limit right even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + kProcessWait;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      // /proc also holds entries such as "self" and "meminfo", on which std::stol would throw.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      // Its arguments show once its exec has finished.
      if (ExecutableOf(pid) == path && !ArgumentsOf(pid).empty()) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // No process has the id 0 in /proc, so callers can tell it from a find.
  return 0;
}

TEST_F(LauncherStart, OpeningAnAddressStartsTheCopyInTheGameFolder) {
  // A first start registers the protocol handler.
  ChildProcess first(In("Launcher.exe"), {"Launcher.exe", "-noreborn", "-l", "launch"}, "/");
  ASSERT_EQ(ExitCode(first.Wait()), 0);

  // gio hands the address to the desktop's handler and returns, so the launcher is no child of
  // this test and has to be looked up by its executable.
  ASSERT_EQ(std::system("cd / && gio open 'corvanetsm:bob/pw' >/dev/null 2>&1"), 0);
  const pid_t pid = WaitForProcessOf(In("_Launcher.exe"));
  ASSERT_NE(pid, 0);
  EXPECT_EQ(ArgumentsOf(pid), (std::vector<std::string>{"_Launcher.exe", "corvanetsm:bob/pw"}));
  EXPECT_EQ(WorkingFolderOf(pid), Folder());
  // No ChildProcess owns this launcher, so nothing else would end it.
  kill(pid, SIGKILL);
}

}  // namespace
}  // namespace startup_test
