/*
 * Spawns a program with a pipe on descriptor 3 and collects what it writes there up to a newline.
 * The constructor does all the waiting, so the line is final once it returns; the destructor ends
 * the program and reaps it.
 */
#include "tests/support/ReportingProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testing_support {

ReportingProcess::ReportingProcess(std::vector<std::string> args, std::chrono::milliseconds wait,
                                   bool quiet) {
  int fds[2];
  if (args.empty() || pipe2(fds, O_CLOEXEC) != 0) return;
  // Moved above 3 first, so that the dup2 below always copies (and clears close-on-exec): only
  // descriptor 3 survives exec, the pipe's own ends do not.
  const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A pid of 0 marks a failed start: the reading loop below is skipped and the destructor has
  // nothing to stop.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy must be closed before reading: while it is open, a child that exits silently
  // would not show as end of file.
  close(writeEnd);
  pollfd entry{fds[0], POLLIN, 0};
  while (pid_ > 0 && poll(&entry, 1, static_cast<int>(wait.count())) > 0) {
    char c;
    // End of file and a read error also end the line, keeping what has arrived so far.
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line_.push_back(c);
  }
  close(fds[0]);
}

ReportingProcess::~ReportingProcess() {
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
