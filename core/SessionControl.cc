#include "core/SessionControl.h"

namespace core {

bool SessionControl::CheckStop(bool* first) {
  if (!m_stopRequested.load()) return false;
  if (!m_stopAcknowledged.exchange(true)) {
    m_running.store(false);
    if (first != nullptr) *first = true;
  }
  return true;
}

void SessionControl::Clear() {
  m_stopRequested.store(false);
  m_stopAcknowledged.store(false);
}

}  // namespace core
