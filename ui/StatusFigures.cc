/*
 * Apply records what the notifications say and a later Refresh turns it into text, so nothing
 * appears or vanishes until Refresh runs.
 */
#include "ui/StatusFigures.h"

namespace ui {

void StatusFigures::Apply(const patch::PatchNotification& notification) {
  // Negative counts become 0 instead of wrapping to huge unsigned values.
  const auto bytes = [&notification] {
    return notification.lParam <= 0 ? uint64_t{0} : static_cast<uint64_t>(notification.lParam);
  };
  switch (notification.event) {
    case patch::PatchEvent::kUpdatePlanned:
      m_planned = true;
      m_figures.SetPlanned(bytes());
      break;
    case patch::PatchEvent::kUpdateBytes:
      m_received = bytes();
      break;
    case patch::PatchEvent::kPhase:
      // A phase comes before a session's fetch or after it: a plan from before is over.
      m_planned = false;
      m_arriving = false;
      break;
    default:
      if (notification.message == patch::WM_PATCH_STATUS) {
        m_arriving = notification.event == patch::PatchEvent::kFileStarted;
      }
      break;
  }
}

bool StatusFigures::Refresh(Clock::time_point now) {
  // Removal skips the interval check below, so stale figures go at once.
  if (!m_planned || !m_arriving) {
    if (m_text.empty()) return false;
    m_text.clear();
    return true;
  }
  // Empty text is not held back, so the first figures show without waiting.
  if (!m_text.empty() && now - m_lastRefresh < kRefreshInterval) return false;
  m_lastRefresh = now;
  m_figures.Sample(now, m_received);
  std::string text = m_figures.Text();
  if (text == m_text) return false;
  m_text = std::move(text);
  return true;
}

}  // namespace ui
