#include "platform/CrashDump.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/CrashDumpWriter.h"
#include "platform/CrashStack.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Written by the installing thread while no handler of ours is in place, read by the handler.
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
// Set by the first thread that enters the handler.
std::atomic<bool> g_entered{false};

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context) {
  if (g_entered.exchange(true)) {
    // Another thread is writing the dump; its _exit() ends this thread too.
    for (;;) pause();
  }
  int fd;
  do {
    fd = open(kCrashDumpName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    CrashDumpWriter(fd).WriteDump(signalNumber, info, context);
    close(fd);
  }
  _exit(128 + signalNumber);
}

}  // namespace

bool InstallCrashDumpHandler() {
  if (g_installed.load()) return true;
  // backtrace() loads the unwinder on its first call; do that here, not inside a signal.
  void* warmUp[1];
  backtrace(warmUp, 1);
  if (!CrashStack::ThreadHasOne()) {
    // Kept for the life of the process: the handler may need it until the very end.
    static CrashStack* const installerStack = new CrashStack();
    (void)installerStack;
  }

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);

  g_entered.store(false);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      while (i-- > 0) sigaction(kSignals[i], &g_previous[i], nullptr);
      return false;
    }
  }
  g_installed.store(true);
  return true;
}

void RemoveCrashDumpHandler() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

bool CrashDumpGuards(int signalNumber) {
  if (!g_installed.load(std::memory_order_acquire)) return false;
  for (int guarded : kSignals) {
    if (guarded == signalNumber) return true;
  }
  return false;
}

}  // namespace platform
