/*
 * Hands notifications from pushing threads to takers through one deque under a mutex. Push merges
 * or appends at the back, and both take calls empty the deque through MoveOut. Because takers
 * never leave a remainder, only a push into an empty queue has to signal them.
 */
#include "patch/PatchNotificationQueue.h"

#include <iterator>
#include <utility>

namespace patch {

bool PatchNotificationQueue::Push(PatchNotification notification) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(m_mutex);
    if (!m_pending.empty()) {
      PatchNotification& last = m_pending.back();
      // Only the last entry is compared, so a position never moves across a range or status:
      // position 10, range 100, position 20 stay three entries. Merging comes before the limit
      // check and so works on a full queue.
      if (notification.message == WM_PATCH_PROGRESS && last.message == WM_PATCH_PROGRESS &&
          last.wParam == notification.wParam) {
        // The newer position replaces the older one whole, with what it tells.
        last = std::move(notification);
        return true;
      }
    }
    if (m_pending.size() >= kMaxPending) return false;
    wasEmpty = m_pending.empty();
    m_pending.push_back(std::move(notification));
  }
  // Takers wait only for an empty queue to fill.
  if (wasEmpty) {
    m_pushed.notify_all();
    // Called after the lock is released, so the callback may itself take from the queue.
    if (m_wake) m_wake();
  }
  return true;
}

size_t PatchNotificationQueue::TakeAll(std::vector<PatchNotification>* out) {
  std::lock_guard lock(m_mutex);
  return MoveOut(out);
}

size_t PatchNotificationQueue::WaitAndTakeAll(std::vector<PatchNotification>* out,
                                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The predicate ignores spurious wakeups; on a timeout nothing is appended and 0 is returned.
  m_pushed.wait_for(lock, timeout, [this] { return !m_pending.empty(); });
  return MoveOut(out);
}

size_t PatchNotificationQueue::Size() const {
  std::lock_guard lock(m_mutex);
  return m_pending.size();
}

size_t PatchNotificationQueue::MoveOut(std::vector<PatchNotification>* out) {
  const size_t count = m_pending.size();
  out->insert(out->end(), std::make_move_iterator(m_pending.begin()),
              std::make_move_iterator(m_pending.end()));
  // Moving leaves emptied elements behind, which must go before the next push.
  m_pending.clear();
  return count;
}

}  // namespace patch
