// The process the crash tests run: installs the launcher's crash handler (with the signal
// guard linked in, as in the launcher) and then fails in the way its argument names. It
// prints nothing; a failed precondition ends it with a small exit status instead of a crash.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/CrashStack.h"
#include "report/CrashHandler.h"

namespace {

constexpr int kNotInstalled = 3;
constexpr int kGuardFailed = 4;
constexpr int kSurvived = 5;

#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

NO_SANITIZE void WriteThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

NO_SANITIZE void DivideByZero() {
  volatile int numerator = 1;
  volatile int zero = 0;
  volatile int result = numerator / zero;
  (void)result;
}

NO_SANITIZE void ReadPastTheEndOfAFile() {
  const int fd = memfd_create("empty", 0);  // a file of zero bytes
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
  (void)page[0];
}

NO_SANITIZE void IllegalInstruction() {
  __builtin_trap();
}

// Never returns while depth stays positive; the frame is big so the stack runs out quickly.
NO_SANITIZE int Recurse(volatile int* depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(*depth);
  *depth = *depth + 1;
  if (*depth > 0) return Recurse(depth) + frame[0];
  return frame[0];
}

void OverflowTheStack() {
  volatile int depth = 1;
  Recurse(&depth);
}

void OverflowAWorkerStack() {
  std::thread worker([] {
    platform::CrashStack stack;
    OverflowTheStack();
  });
  worker.join();
}

volatile sig_atomic_t g_userSignalSeen = 0;
void OnUserSignal(int) {
  g_userSignalSeen = 1;
}

bool SameAction(const struct sigaction& a, const struct sigaction& b) {
  return a.sa_sigaction == b.sa_sigaction && a.sa_flags == b.sa_flags;
}

// Every way of replacing the five handlers is refused; other signals still change.
bool GuardHolds() {
  using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
  // How a shared library reaches sigaction(): through the global symbol scope.
  auto viaLibrary = reinterpret_cast<Sigaction>(dlsym(RTLD_DEFAULT, "sigaction"));
  if (viaLibrary == nullptr) return false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction before {
    }, after{};
    sigaction(signalNumber, nullptr, &before);
    if (sigaction(signalNumber, &ignore, nullptr) != 0) return false;
    if (viaLibrary(signalNumber, &ignore, nullptr) != 0) return false;
    signal(signalNumber, SIG_DFL);
    sigaction(signalNumber, nullptr, &after);
    if (!(before.sa_flags & SA_SIGINFO) || !SameAction(before, after)) return false;
  }
  if (signal(SIGUSR1, OnUserSignal) == SIG_ERR) return false;
  raise(SIGUSR1);
  return g_userSignalSeen == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!report::InstallCrashHandler()) return kNotInstalled;
  if (mode == "install") return 0;
  if (mode == "segv") WriteThroughNull();
  if (mode == "fpe") DivideByZero();
  if (mode == "abort") abort();
  if (mode == "bus") ReadPastTheEndOfAFile();
  if (mode == "ill") IllegalInstruction();
  if (mode == "overflow") OverflowTheStack();
  if (mode == "worker_overflow") OverflowAWorkerStack();
  if (mode == "guard") {
    if (!GuardHolds()) return kGuardFailed;
    WriteThroughNull();
  }
  if (mode == "restored") {
    report::RestoreCrashHandler();
    if (signal(SIGSEGV, SIG_DFL) == SIG_ERR) return kGuardFailed;
    WriteThroughNull();
  }
  return kSurvived;
}
