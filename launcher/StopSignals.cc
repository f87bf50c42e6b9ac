/*
 * Counts stop signals in one atomic, which the handler raises and the query reads, and passes the
 * first signal on to the patch engine's stop flag.
 */
#include "launcher/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "patch/CPatchEngine.h"

namespace launcher {
namespace {

std::atomic<int> g_Signals{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kInterruptedExit = 130;

void OnStopSignal(int) {
  // fetch_add returns the count before this signal: 0 lets the first one through, 1 makes the
  // second exit.
  if (g_Signals.fetch_add(1) > 0) _exit(kInterruptedExit);
  patch::CPatchEngine::m_StopRequested.store(true);
}

}  // namespace

bool InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool StopSignalReceived() {
  return g_Signals.load() > 0;
}

}  // namespace launcher
