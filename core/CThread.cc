/*
 * Runs one procedure per Start() on a POSIX thread and collects its result in Wait(). Body() is
 * the thread's entry point: it records the kernel id, calls the procedure and returns its result
 * to pthread_join(). m_hasHandle, used by the owner alone, says whether a join is still due.
 */
#include "core/CThread.h"

#include <unistd.h>

#include <cassert>
#include <cstdint>

#include "platform/CrashStack.h"

namespace core {

int32_t CThread::DefaultRunner(CThread* thread) {
  thread->OnBegin();
  const int32_t result = thread->Run(thread->m_parameter);
  thread->OnEnd();
  return result;
}

CThread::~CThread() {
  Wait();
}

int32_t CThread::Run(int32_t /*parameter*/) {
  return m_exitCode;
}

void* CThread::Body(void* self) {
  auto* thread = static_cast<CThread*>(self);
  // A stack overflow on this thread still leaves a crash dump.
  platform::CrashStack crashStack;
  thread->m_threadId.store(static_cast<uint32_t>(gettid()), std::memory_order_relaxed);
  const int32_t result = thread->m_procedure(thread);
  // Widened through intptr_t here and narrowed again in Wait(), so a negative code such as -1
  // survives the trip through the pointer.
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

bool CThread::Start() {
  // A thread that has finished but was not joined still counts: a second pthread_create() would
  // overwrite the handle its join needs.
  if (m_hasHandle) return false;
  m_parameter = 0;
  m_exitCode = -1;
  m_threadId.store(0, std::memory_order_relaxed);
  m_hasHandle = pthread_create(&m_handle, nullptr, Body, this) == 0;
  return m_hasHandle;
}

int32_t CThread::Wait() {
  if (!m_hasHandle) return m_exitCode;
  assert(!pthread_equal(m_handle, pthread_self()) && "Wait() from the thread itself");
  void* result = nullptr;
  if (pthread_join(m_handle, &result) == 0) {
    m_exitCode = static_cast<int32_t>(reinterpret_cast<intptr_t>(result));
  }
  m_hasHandle = false;
  return m_exitCode;
}

}  // namespace core
