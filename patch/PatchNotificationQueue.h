// PatchNotificationQueue: carries the patch session's notifications from the worker thread to
// the window's thread, in the order they were posted.
//
// The queue owns what it holds, status texts included; TakeAll hands them over to the caller.
// Two rules keep it bounded when the receiver falls behind, as a window's message queue is:
// a file or overall position that follows a position of the same bar replaces it (the receiver
// only misses an intermediate position), and at most kMaxPending notifications wait; Push drops
// a notification that finds the queue full and says so.
//
// The optional wake function runs on the pushing thread, outside the lock, whenever a push
// finds the queue empty: a window schedules its drain there (for GTK, an idle callback).
//
// Thread-safe: any number of pushing threads, any number of takers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "patch/PatchNotification.h"

namespace patch {

class PatchNotificationQueue {
 public:
  // The posted-message limit of a window's queue.
  static constexpr size_t kMaxPending = 10000;

  explicit PatchNotificationQueue(std::function<void()> wake = {}) : m_wake(std::move(wake)) {}
  PatchNotificationQueue(const PatchNotificationQueue&) = delete;
  PatchNotificationQueue& operator=(const PatchNotificationQueue&) = delete;

  // False when the queue was full and `notification` was dropped.
  bool Push(PatchNotification notification);
  // Appends every waiting notification to `out`, oldest first; returns how many.
  size_t TakeAll(std::vector<PatchNotification>* out);
  // As TakeAll, after waiting up to `timeout` for at least one notification.
  size_t WaitAndTakeAll(std::vector<PatchNotification>* out, std::chrono::milliseconds timeout);
  size_t Size() const;

 private:
  size_t MoveOut(std::vector<PatchNotification>* out);  // with m_mutex held

  const std::function<void()> m_wake;
  mutable std::mutex m_mutex;
  std::condition_variable m_pushed;
  std::deque<PatchNotification> m_pending;  // guarded by m_mutex
};

}  // namespace patch
