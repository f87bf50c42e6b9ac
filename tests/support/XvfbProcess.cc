#include "tests/support/XvfbProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

XvfbProcess::XvfbProcess(const std::string& screen) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb writes its display number to this end, so it must survive exec.
  const int writeEnd = fcntl(fds[1], F_DUPFD, 10);
  close(fds[1]);
  std::vector<std::string> args = {"Xvfb",     "-displayfd", std::to_string(writeEnd),
                                   "-noreset", "-nolisten",  "tcp",
                                   "-screen",  "0",          screen};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(writeEnd);
  if (error != 0) {
    pid_ = 0;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd entry{fds[0], POLLIN, 0};
  while (poll(&entry, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

// An Xvfb busy with a client that went away can ignore SIGTERM for minutes: after a grace
// period it is killed, so a test never hangs on its display's end.
XvfbProcess::~XvfbProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing_support
