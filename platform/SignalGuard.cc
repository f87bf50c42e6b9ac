// Keeps other code in the process from replacing the crash dump handler while it is
// installed.
//
// This file defines sigaction() and signal() for the whole process. Definitions in the
// executable come first in symbol lookup, and the linker exports these two (see
// platform/CMakeLists.txt), so shared libraries (GTK, WebKit, libcurl, ...) bind to them as
// well. While CrashDumpGuards(signal) is true, a request to change one of the five guarded
// signals changes nothing and reports success with the current handler as the old one, as
// the patched system routine did on the original platform; queries and every other signal go
// to the C library's functions, found with dlsym(RTLD_NEXT). Not covered: raw rt_sigaction
// system calls and the rarely used sigset() and sysv_signal().
//
// Linked only into executables (the launcher, the crash test child) as an object library,
// never into the libraries, so unit tests and tools keep the C library's functions. Under
// AddressSanitizer the runtime's sigaction/signal interceptors are weak symbols and these
// definitions replace them; that is harmless when the sanitizer does not handle the five
// signals itself (handle_segv=0 and friends), which is how the crash tests run.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>

#include <atomic>

#include "platform/CrashDump.h"

namespace {

using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);
using SignalFunction = sighandler_t (*)(int, sighandler_t);

std::atomic<SigactionFunction> g_realSigaction{nullptr};
std::atomic<SignalFunction> g_realSignal{nullptr};

template <typename Function>
Function Real(std::atomic<Function>& slot, const char* name) {
  Function function = slot.load(std::memory_order_acquire);
  if (function == nullptr) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    slot.store(function, std::memory_order_release);
  }
  return function;
}

// Resolved before main, so that signal handlers calling these never reach dlsym().
__attribute__((constructor)) void ResolveRealFunctions() {
  Real(g_realSigaction, "sigaction");
  Real(g_realSignal, "signal");
}

}  // namespace

extern "C" int sigaction(int signalNumber, const struct sigaction* action,
                         struct sigaction* old) noexcept {
  const SigactionFunction real = Real(g_realSigaction, "sigaction");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  if (action != nullptr && platform::CrashDumpGuards(signalNumber)) {
    return real(signalNumber, nullptr, old);
  }
  return real(signalNumber, action, old);
}

extern "C" sighandler_t signal(int signalNumber, sighandler_t handler) noexcept {
  if (platform::CrashDumpGuards(signalNumber)) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) return SIG_ERR;
    return current.sa_handler;
  }
  const SignalFunction real = Real(g_realSignal, "signal");
  if (real == nullptr) {
    errno = ENOSYS;
    return SIG_ERR;
  }
  return real(signalNumber, handler);
}
