// An alternate signal stack for the calling thread, so that the crash dump handler still runs
// when the thread dies of a stack overflow (the handler cannot run on the stack that
// overflowed).
//
// Alternate stacks belong to one thread each. InstallCrashDumpHandler() gives the installing
// thread one for the rest of the process; any other thread that should leave a dump when its
// own stack overflows creates a CrashStack at its start and keeps it until it ends. Create and
// destroy the object on the same thread. When the memory cannot be mapped the thread simply
// has no alternate stack: its other faults are still dumped, a stack overflow ends it without
// a dump. Not copyable.
#pragma once

#include <signal.h>

#include <cstddef>

namespace platform {

class CrashStack {
 public:
  CrashStack();
  ~CrashStack();
  CrashStack(const CrashStack&) = delete;
  CrashStack& operator=(const CrashStack&) = delete;

  bool Active() const { return active_; }

  // Whether the calling thread already has an alternate stack (its own or another's).
  static bool ThreadHasOne();

 private:
  void* mapping_ = nullptr;
  void* stack_ = nullptr;
  size_t mappingSize_ = 0;
  stack_t previous_{};
  bool active_ = false;
};

}  // namespace platform
