// Launcher.exe on the command line: each option's status and first line, the check switches
// still reaching the session, and each way a server can fail ending with its status and cause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "tests/startup_platform/XdgSandbox.h"
#include "tests/support/FileContents.h"
#include "tests/support/ShellCommand.h"

namespace {

namespace fs = std::filesystem;
using startup_test::XdgSandbox;
using testing_support::ReadFile;

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

struct LauncherRun {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// The misbehaving server as a child process; its port is the first line it prints.
class MisbehavingServer {
 public:
  MisbehavingServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      execl("/usr/bin/python3", "python3", MISBEHAVING_SERVER, nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n > 0) port_ = std::stoi(std::string(buffer, static_cast<size_t>(n)));
  }
  ~MisbehavingServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  // Body bytes the server sent so far.
  long Served() const {
    const std::string count = testing_support::RunShellCommand(
                                  "curl -s http://127.0.0.1:" + std::to_string(port_) + "/bytes")
                                  .output;
    return count.empty() ? -1 : std::stol(count);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class CliLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.UnsetEnv("DISPLAY");
    sandbox_.UnsetEnv("WAYLAND_DISPLAY");
    folder_ = sandbox_.root() / "game";
    fs::create_directories(folder_);
    fs::copy_file(LAUNCHER, folder_ / "Launcher.exe");
    Write("LauncherMod.ini", "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_TIMEOUT=2\r\n");
  }

  void Write(const char* name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  void PointAt(int port, const std::string& remoteFolder) {
    app::ServerRecord record;
    record.serverAddress = "127.0.0.1:" + std::to_string(port);
    record.remoteFolder = remoteFolder;
    const app::ServerRecordBytes bytes =
        app::EncodeServerRecord(record, core::Deployment().recordPassword);
    Write("UpgradeClient.bin", std::string(bytes.begin(), bytes.end()));
  }

  // Runs the launcher with `arguments` (its output in files); a non-zero `interruptAfter` sends
  // SIGINT that long after the start. `seconds` counts from the SIGINT when one was sent.
  LauncherRun Start(const std::vector<std::string>& arguments,
                    std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0)) {
    return StartWithOutputIn(arguments, folder_, interruptAfter);
  }
  // The same with the output files in `outputFolder`.
  LauncherRun StartWithOutputIn(
      const std::vector<std::string>& arguments, const fs::path& outputFolder,
      std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0)) {
    const fs::path out = outputFolder / "out.txt";
    const fs::path err = outputFolder / "err.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder_.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
          !freopen(err.c_str(), "w", stderr)) {
        _exit(126);
      }
      std::vector<char*> argv{const_cast<char*>("Launcher.exe")};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv((folder_ / "Launcher.exe").c_str(), argv.data());
      _exit(127);
    }
    LauncherRun run;
    auto from = start;
    if (interruptAfter.count() > 0) {
      std::this_thread::sleep_for(interruptAfter);
      kill(pid, SIGINT);
      from = std::chrono::steady_clock::now();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  XdgSandbox sandbox_;
  fs::path folder_;
};

TEST_F(CliLauncherTest, OptionsEndWithTheirStatusAndFirstLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* firstOut;  // prefix of the first line of standard output
    const char* firstErr;  // prefix of the first line of standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: Launcher.exe [OPTION...] [SWITCH...]", ""},
      {{"--version"}, 0, "Launcher.exe ", ""},
      {{"-q", "--version"}, 0, "Launcher.exe ", ""},
      {{"--no-game"}, 2, "", "Launcher.exe: unknown option --no-game"},
      {{"--dry-run"}, 2, "", "Launcher.exe: unknown option --dry-run"},
      {{"--retries"}, 2, "", "Launcher.exe: --retries needs a value"},
      {{"--retries", "x"}, 2, "", "Launcher.exe: --retries takes a count"},
      {{"--retries=-1"}, 2, "", "Launcher.exe: --retries takes a count"},
      {{"--quiet", "--verbose"}, 2, "", "Launcher.exe: --quiet and --verbose exclude"},
      {{"-h"}, 0, "Usage: Launcher.exe [OPTION...] [SWITCH...]", ""},
      {{"-V"}, 0, "Launcher.exe ", ""},
      {{"help"}, 2, "", "Launcher.exe: unknown switch help"},
      {{"-x"}, 2, "", "Launcher.exe: unknown switch -x"},
      {{"-f", "-l"}, 2, "", "Launcher.exe: -l needs a value"},
      // An address any web page could send: refused before anything starts.
      {{"corvanetsm:bob/pw;touch${IFS}x"},
       2,
       "",
       "Launcher.exe: the corvanetsm: address is refused: its argument holds the character ;"},
      {{"corvanetsm:" + std::string(600, 'a')},
       2,
       "",
       "Launcher.exe: the corvanetsm: address is refused: its argument is longer than 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const LauncherRun run = Start(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FirstLine(run.out).rfind(c.firstOut, 0), 0u) << run.out;
    EXPECT_EQ(FirstLine(run.err).rfind(c.firstErr, 0), 0u) << run.err;
    // A mistyped option or switch comes with the way to the help.
    if (c.status == 2 && c.arguments.front().rfind("corvanetsm:", 0) != 0) {
      EXPECT_NE(run.err.find("Try 'Launcher.exe --help'"), std::string::npos) << run.err;
    }
  }
  // Nothing was registered and no copy was made.
  EXPECT_FALSE(fs::exists(sandbox_.config() / "moonridge-launcher"));
  EXPECT_FALSE(fs::exists(folder_ / "_Launcher.exe"));
}

TEST_F(CliLauncherTest, EachServerFailureEndsWithItsStatusAndCause) {
  MisbehavingServer server;
  ASSERT_GT(server.port(), 0);
  const int refusing = 9;  // the discard port: nothing listens on it here
  struct Case {
    const char* what;
    bool refuse;
    int status;
    const char* cause;
  };
  const Case cases[] = {
      {"404", false, 4, "/version.txt?"},
      {"404", false, 4, "Launcher: HTTP 404 Not Found: http://127.0.0.1:"},
      {"500", false, 3, "Launcher: HTTP 500 Internal Server Error: http://127.0.0.1:"},
      {"html", false, 4, "an HTML page instead of the file"},
      {"stall", false, 3, "127.0.0.1:"},
      {"refuse", true, 3, "Couldn't connect to server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointAt(c.refuse ? refusing : server.port(), c.what);
    const LauncherRun run = Start({"--headless", "-noreborn", "--retries", "1"});
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string last = run.err.substr(run.err.rfind("Launcher: "));
    EXPECT_NE(last.find(c.cause), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 30) << run.err;
    EXPECT_NE(run.out.find("summary: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", failed\n"), std::string::npos) << run.out;
  }
}

TEST_F(CliLauncherTest, ACutTransferResumesInsteadOfStartingOver) {
  MisbehavingServer server;
  ASSERT_GT(server.port(), 0);
  PointAt(server.port(), "cut");
  const LauncherRun run = Start({"--headless", "-noreborn", "--retries", "1"});
  EXPECT_NE(run.err.find("transfer closed with 10 bytes remaining"), std::string::npos) << run.err;
  // The version file (20 bytes) and the first list (20 bytes) each cut after 10 bytes: resumed,
  // each costs its 20 bytes; started over, it would cost 30. The translate list and the delete
  // list, requested beside the first list, are cut after 10 bytes each and never retried: the
  // session ends at the first list, which does not unpack.
  EXPECT_EQ(server.Served(), 20 + 20 + 10 + 10) << run.err;
}

TEST_F(CliLauncherTest, CtrlCDuringAStalledTransferStopsAtOnce) {
  MisbehavingServer server;
  ASSERT_GT(server.port(), 0);
  PointAt(server.port(), "stall");
  Write("LauncherMod.ini", "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_TIMEOUT=60\r\n");
  const long before = server.Served();
  // Long enough for the transfer to have begun and stalled.
  const LauncherRun run = Start({"--headless", "-noreborn"}, std::chrono::milliseconds(2000));
  EXPECT_GT(server.Served(), before) << "the transfer never began";
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("stopped\n"), std::string::npos) << run.err;
  // A second is the goal; the bound is generous for a loaded machine.
  EXPECT_LT(run.seconds, 5) << run.err;
}

// What the note about the server record says must be what the session then uses: the built-in
// server for a missing or short record, the record's own text for a damaged one.
TEST_F(CliLauncherTest, TheServerRecordNoteSaysWhatTheSessionUses) {
  const int refusing = 9;  // the discard port: nothing listens on it here
  Write("deployment.ini", "patchServer=127.0.0.1:" + std::to_string(refusing) + "/builtin\n");
  struct Case {
    const char* what;
    const char* record;  // "good", "damaged", a byte count, or nullptr for none
    const char* note;    // in standard error; "" when there must be no note
    bool builtIn;        // the failing transfer is the built-in server's
  };
  const Case cases[] = {
      {"missing", nullptr,
       "UpgradeClient.bin: No such file or directory; using the built-in "
       "server 127.0.0.1:9/builtin\n",
       true},
      {"short", "10",
       "UpgradeClient.bin: too short; using the built-in server 127.0.0.1:9/builtin\n", true},
      {"damaged", "damaged",
       "UpgradeClient.bin: damaged (no server address in it); the session uses its text as it is",
       false},
      {"good", "good", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder_ / "UpgradeClient.bin");
    const std::string record = c.record == nullptr ? "" : c.record;
    if (record == "good") {
      PointAt(refusing, "own");
    } else if (record == "damaged") {
      // Deciphers to an empty address: no host to look up, the transfer fails at once.
      app::ServerRecord damaged;
      damaged.remoteFolder = "own";
      const app::ServerRecordBytes bytes =
          app::EncodeServerRecord(damaged, core::Deployment().recordPassword);
      Write("UpgradeClient.bin", std::string(bytes.begin(), bytes.end()));
    } else if (!record.empty()) {
      Write("UpgradeClient.bin", std::string(std::stoul(record), 'x'));
    }
    const LauncherRun run = Start({"--headless", "-noreborn", "--retries", "0"});
    EXPECT_NE(run.status, 0) << run.err;
    if (*c.note != '\0') {
      EXPECT_NE(run.err.find(std::string("Launcher: ") + c.note), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err.find("UpgradeClient.bin"), std::string::npos) << run.err;
    }
    const std::string last = run.err.substr(run.err.rfind("Launcher: "));
    EXPECT_EQ(last.find("/builtin/") != std::string::npos, c.builtIn) << run.err;
  }
}

// "-g" starts the game as the window does, whatever else is on the command line: a launch
// report type beside it sends nothing; alone, "-l inst" sends the report and starts nothing.
TEST_F(CliLauncherTest, AGameStartSendsNoLaunchReport) {
  Write("deployment.ini", "launchLogServer=http://127.0.0.1:9/log\nlaunchLogKey=key\n");
  Write("Game.bin", "#!/bin/sh\necho started > started.txt\n");
  fs::permissions(folder_ / "Game.bin", fs::perms::owner_all);
  struct Case {
    std::vector<std::string> arguments;
    bool gameStarts;
    bool reportSent;
  };
  const Case cases[] = {
      {{"--headless", "-noreborn", "-g", "-l", "inst"}, true, false},
      {{"--headless", "-noreborn", "-l", "inst", "-g"}, true, false},
      {{"--headless", "-noreborn", "-l", "inst"}, false, true},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += " " + a;
    SCOPED_TRACE(joined);
    fs::remove(folder_ / "started.txt");
    fs::remove(folder_ / "UpgradeErrorReport.txt");
    const LauncherRun run = Start(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // The game is not waited for: wait for its mark (a generous deadline, for a loaded machine).
    if (c.gameStarts) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!fs::exists(folder_ / "started.txt") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    EXPECT_EQ(fs::exists(folder_ / "started.txt"), c.gameStarts);
    const std::string report = ReadFile(folder_ / "UpgradeErrorReport.txt");
    EXPECT_EQ(report.find("Send LaunchLog") != std::string::npos, c.reportSent) << report;
  }
}

// A game folder the launcher cannot write to ends at once with the local-disk status and words
// that say which folder, why and what to do; nothing is written there.
TEST_F(CliLauncherTest, AFolderThatRefusesWritesIsSaidInPlainWords) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  const std::string folder = folder_.string();
  const auto mount = [](const std::string& arguments) {
    return testing_support::RunShellCommand("mount " + arguments + " 2>&1").exitCode == 0;
  };
  ASSERT_TRUE(mount("--bind '" + folder + "' '" + folder + "'"));
  const bool readOnly = mount("-o remount,bind,ro '" + folder + "'");
  // The output files live outside the folder for this run.
  const fs::path outside = sandbox_.root() / "outside";
  fs::create_directories(outside);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* words;
  };
  const Case cases[] = {
      {{},
       5,
       "Launcher: the game folder \"FOLDER\" cannot be written to (Read-only file system). The "
       "launcher writes its copy _Launcher.exe and the game's files there: make the folder "
       "writable for you (or install the game in a folder you can write to) and start the "
       "launcher again.\n"},
      {{"--headless", "-f"}, 5, "Launcher: the game folder \"FOLDER\" cannot be written to"},
  };
  for (const Case& c : cases) {
    if (!readOnly) break;
    const LauncherRun run = StartWithOutputIn(c.arguments, outside);
    std::string words = c.words;
    words.replace(words.find("FOLDER"), 6, folder);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.rfind(words, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("Err Return"), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 30) << run.err;
  }
  testing_support::RunShellCommand("umount '" + folder + "'");
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2)
      << "only Launcher.exe and LauncherMod.ini";
}

}  // namespace
