/*
 * Spawns a program with its streams on /dev/null, waits for it and folds exit status, signal or
 * failure into one int.
 */
#include "platform/RunProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

int RunProgram(const std::vector<std::string>& argv, int* startError) {
  if (startError) *startError = 0;
  if (argv.empty()) {
    if (startError) *startError = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  // posix_spawnp() takes char* pointers; these point into argv's strings, which outlive the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    if (startError) *startError = error;
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A failed wait also gives -1 but leaves startError at 0, unlike a failed start.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGTERM (15) gives 143.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace platform
