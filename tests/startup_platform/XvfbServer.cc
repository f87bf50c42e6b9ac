#include "tests/startup_platform/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace startup_test {

XvfbServer::XvfbServer(const std::string& screen) {
  if (const char* old = getenv("DISPLAY")) previous_ = old;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The write end must reach Xvfb: a copy without close-on-exec.
  const int writeEnd = fcntl(fds[1], F_DUPFD, 10);
  close(fds[1]);
  const std::string fdText = std::to_string(writeEnd);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fdText, "-noreset", "-nolisten",
                                   "tcp",  "-screen",    "0",    screen};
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
  struct pollfd entry {
    fds[0], POLLIN, 0
  };
  while (poll(&entry, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace startup_test
