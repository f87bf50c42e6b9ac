/*
 * Forks so that the body runs in the child while the parent waits, forwards signals through
 * g_child and then cleans up.
 */
#include "bench/session/CleanupGuard.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace session_bench {
namespace {

volatile sig_atomic_t g_child = 0;

void PassOn(int signal) {
  if (g_child > 0) kill(g_child, signal);
}

}  // namespace

int RunGuarded(const std::filesystem::path& workFolder, const std::function<int()>& body,
               const std::function<void()>& afterChild) {
  // Output still buffered at the fork would otherwise be printed by both processes.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    // Without its guard nobody would clean up after the child: it goes too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect; no death signal would then come.
    if (getppid() != parent) _exit(1);
    const int result = body();
    std::fflush(nullptr);
    _exit(result);
  }
  g_child = pid;
  struct sigaction action {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);

  int status = 0;
  // A forwarded signal interrupts the wait, which must then resume.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (afterChild) afterChild();
  std::error_code ignored;
  std::filesystem::remove_all(workFolder, ignored);
  // A child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace session_bench
