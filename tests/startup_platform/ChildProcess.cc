/*
 * Runs a program with its output on a pipe and keeps track of its end. ReadLine and ReadRest share
 * one buffer, so they can be mixed without losing bytes. Running and Wait share the stored status,
 * because a process can be reaped only once.
 */
#include "tests/startup_platform/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace startup_test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, Errors errors) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the duplicates made below as
  // 1 and 2 stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (errors == Errors::kWithOutput) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held the write end, reading would never reach the end of the output.
  close(fds[1]);
  output_ = fds[0];
}

ChildProcess::~ChildProcess() {
  // The system may reuse a reaped pid, so the signal goes only to a process not yet reaped.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (output_ >= 0) close(output_);
}

std::string ChildProcess::ReadLine(int timeoutMs) {
  for (;;) {
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    struct pollfd entry {
      output_, POLLIN, 0
    };
    if (poll(&entry, 1, timeoutMs) <= 0) return {};
    char chunk[256];
    const ssize_t n = read(output_, chunk, sizeof chunk);
    // An unfinished last line is not returned; it stays in buffered_ for ReadRest.
    if (n <= 0) return {};
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ChildProcess::ReadRest(int timeoutMs) {
  // Begins with what ReadLine took from the pipe beyond its last line.
  std::string text = std::move(buffered_);
  buffered_.clear();
  char chunk[256];
  for (;;) {
    struct pollfd entry {
      output_, POLLIN, 0
    };
    if (poll(&entry, 1, timeoutMs) <= 0) return text;
    const ssize_t n = read(output_, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // With WNOHANG, 0 means still running. If it has ended, the status is kept for a later Wait.
  const pid_t rc = waitpid(pid_, &status, WNOHANG);
  if (rc == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return rc == 0;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  while (!reaped_) {
    int status = 0;
    const pid_t rc = waitpid(pid_, &status, 0);
    if (rc == pid_) {
      reaped_ = true;
      // Kept so that further calls return the same status.
      status_ = status;
    } else if (rc < 0 && errno != EINTR) {
      return -1;
    }
  }
  return status_;
}

}  // namespace startup_test
