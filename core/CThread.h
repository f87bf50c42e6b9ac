// A worker thread: Start() runs a procedure on a new thread, Wait() joins it and keeps the
// value the procedure returned as the exit code.
//
// The default procedure calls OnBegin(), Run(parameter) and OnEnd() on the thread; derived
// classes override those, or a plain procedure is given instead. Start() sets the exit code
// to -1 (running) and the parameter to 0 before the thread exists, so the thread sees both.
// A thread that cannot be created leaves no handle: Start() returns false and Wait() returns
// at once. Destruction waits for a running thread; it never ends one forcibly, so the owner
// first makes the body return. A derived class whose Run() uses its own members must Wait()
// in its own destructor, before those members go away.
//
// Start(), Wait() and destruction belong to the owning thread; Wait() must not be called from
// the thread itself. ExitCode() read by the owner while the thread runs gives -1.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace core {

class CThread {
 public:
  using Procedure = int32_t (*)(CThread* thread);

  // Calls OnBegin(), Run(parameter), OnEnd(); returns what Run() returned.
  static int32_t DefaultRunner(CThread* thread);

  CThread() = default;
  explicit CThread(Procedure procedure) : m_procedure(procedure) {}
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  virtual ~CThread();

  void SetProcedure(Procedure procedure) { m_procedure = procedure; }

  // Creates the thread (default stack size, running at once). False when it could not be
  // created or when a thread started earlier has not been waited for.
  bool Start();
  // Joins the thread when there is one and keeps its result; returns the exit code (0 before
  // any Start()).
  int32_t Wait();

  int32_t ExitCode() const { return m_exitCode; }
  // Kernel id of the thread once it has begun, 0 before; for diagnostics.
  uint32_t ThreadId() const { return m_threadId.load(std::memory_order_relaxed); }

  virtual int32_t Run(int32_t parameter);
  virtual void OnBegin() {}
  virtual void OnEnd() {}

 private:
  static void* Body(void* self);

  pthread_t m_handle{};
  bool m_hasHandle = false;
  std::atomic<uint32_t> m_threadId{0};
  int32_t m_parameter = 0;
  int32_t m_exitCode = 0;
  Procedure m_procedure = DefaultRunner;
};

}  // namespace core
