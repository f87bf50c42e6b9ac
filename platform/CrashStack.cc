/*
 * Maps a signal stack with a guard page, makes it the thread's alternate one and remembers the one
 * before, which the destructor puts back before the memory goes.
 */
#include "platform/CrashStack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace {

// Room for the dump writer, backtrace() and backtrace_symbols_fd(), with sanitizer frames.
constexpr size_t kStackSize = 256 * 1024;

}  // namespace

CrashStack::CrashStack() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const long minimum = sysconf(_SC_MINSIGSTKSZ);
  // Four times the system's minimum wins when it is larger: a minimum of 70000 gives 280000,
  // rounded up below to 282624 with 4096-byte pages.
  const size_t size = std::max(kStackSize, minimum > 0 ? 4 * static_cast<size_t>(minimum) : 0);
  const size_t stackSize = (size + page - 1) / page * page;
  // One inaccessible page below the stack, so overrunning it faults instead of corrupting.
  void* mapping = mmap(nullptr, stackSize + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return;
  mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = stackSize;
  if (sigaltstack(&stack, &previous_) != 0) {
    munmap(mapping, stackSize + page);
    return;
  }
  // The fields are set only after sigaltstack() succeeded, so an inactive object has nothing to
  // release.
  mapping_ = mapping;
  stack_ = stack.ss_sp;
  mappingSize_ = stackSize + page;
  active_ = true;
}

CrashStack::~CrashStack() {
  if (!active_) return;
  stack_t current{};
  // The switch comes before munmap(), so that a later signal is not delivered onto unmapped
  // memory. A different stack installed since then stays in place.
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack_) {
    if (previous_.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    } else {
      sigaltstack(&previous_, nullptr);
    }
  }
  munmap(mapping_, mappingSize_);
}

bool CrashStack::ThreadHasOne() {
  stack_t current{};
  return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

}  // namespace platform
