// SessionControl: the stop and run state of one patch session.
//
// Whoever runs a session owns one of these and hands it by reference to what asks for a stop
// (the window, the console's signal handler, a test) and to what polls for one (the transfers,
// the check's read-ahead workers, the file layer's storage-fault hook, the error report's rule
// that drops entries while stopping). Nothing is process-wide: two sessions in one process each
// have their own, and a new session starts from Clear().
//
// The three states:
//   stop requested    asked for, by the player or by a storage failure that will repeat;
//   running           the session's worker is inside its procedure;
//   stop acknowledged the worker has seen the request at one of its check points and unwinds;
//                     it no longer counts as running, so a wait for it may end.
//
// Thread-safety: every member is a lock-free atomic; RequestStop may run in a signal handler.
#pragma once

#include <atomic>

namespace core {

class SessionControl {
 public:
  SessionControl() = default;
  SessionControl(const SessionControl&) = delete;
  SessionControl& operator=(const SessionControl&) = delete;

  void RequestStop() { m_stopRequested.store(true); }
  bool StopRequested() const { return m_stopRequested.load(); }
  // The request as the one flag the polling layers read (and the storage-fault hook sets).
  std::atomic<bool>& StopFlag() { return m_stopRequested; }
  const std::atomic<bool>& StopFlag() const { return m_stopRequested; }

  // The worker's check point: true while a stop is requested. The first call that sees the
  // request acknowledges it (the session stops running) and sets `*first`.
  bool CheckStop(bool* first = nullptr);
  bool StopAcknowledged() const { return m_stopAcknowledged.load(); }

  void SetRunning(bool running) { m_running.store(running); }
  bool Running() const { return m_running.load(); }

  // Forgets the last session's stop; a session calls it before its first report line.
  void Clear();

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);

  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopAcknowledged{false};
};

}  // namespace core
