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
    const fs::path out = folder_ / "out.txt";
    const fs::path err = folder_ / "err.txt";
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
  // each costs its 20 bytes; started over, it would cost 30.
  EXPECT_EQ(server.Served(), 40) << run.err;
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

}  // namespace
