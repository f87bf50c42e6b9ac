/*
 * Counts SIGINT and SIGTERM together and passes the first on to the registered session control,
 * through two atomics shared with the handler.
 */
#include "launcher/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace launcher {
namespace {

std::atomic<int> g_Signals{0};
std::atomic<core::SessionControl*> g_Target{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<core::SessionControl*>::is_always_lock_free);

constexpr int kInterruptedExit = 130;

void OnStopSignal(int) {
  // fetch_add returns the count before this signal: 0 for the first, 1 for the second, which
  // exits.
  if (g_Signals.fetch_add(1) > 0) _exit(kInterruptedExit);
  if (core::SessionControl* control = g_Target.load()) control->RequestStop();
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

StopSignalTarget::StopSignalTarget(core::SessionControl& control) {
  g_Target.store(&control);
  // A signal before the store found no target.
  if (StopSignalReceived()) control.RequestStop();
}

StopSignalTarget::~StopSignalTarget() {
  // Cleared so that a later signal does not reach a control that may be gone.
  g_Target.store(nullptr);
}

}  // namespace launcher
