/*
 * Stands in for the patch window by recording what is sent to it. Calls store notifications,
 * message boxes, flags and redraws under one mutex, and the getters return copies, so a test can
 * inspect them while another thread is still posting.
 */
#include "tests/support/RecordingPatchHost.h"

namespace testing_support {

using patch::PatchNotification;

void RecordingPatchHost::Post(PatchNotification notification) {
  {
    std::lock_guard lock(m_mutex);
    // The file bar's range is also kept apart from the list, so it can be read without a search
    // and outlasts Clear.
    if (notification.message == patch::WM_PATCH_RANGE && notification.wParam == patch::kFileBar) {
      m_fileBarRange = patch::RememberedRange(notification.lParam);
    }
    m_notifications.push_back(notification);
  }
  // Called after the lock is released, so the hook can use this object's other methods without
  // blocking on it.
  if (m_hook) m_hook(notification);
}

uint64_t RecordingPatchHost::FileBarRange() const {
  std::lock_guard lock(m_mutex);
  return m_fileBarRange;
}

void RecordingPatchHost::EnableButton(patch::PatchButton button, bool enable) {
  std::lock_guard lock(m_mutex);
  // The enum value is the index, so each button needs a slot in m_buttons.
  m_buttons[static_cast<size_t>(button)] = enable;
}

bool RecordingPatchHost::ButtonEnabled(patch::PatchButton button) const {
  std::lock_guard lock(m_mutex);
  return m_buttons[static_cast<size_t>(button)];
}

bool RecordingPatchHost::WindowFlag(patch::PatchWindowFlag flag) const {
  std::lock_guard lock(m_mutex);
  return m_flags[static_cast<size_t>(flag)];
}

void RecordingPatchHost::SetWindowFlag(patch::PatchWindowFlag flag, bool value) {
  std::lock_guard lock(m_mutex);
  m_flags[static_cast<size_t>(flag)] = value;
}

void RecordingPatchHost::RedrawStatus() {
  std::lock_guard lock(m_mutex);
  ++m_redraws;
}

int RecordingPatchHost::RedrawCount() const {
  std::lock_guard lock(m_mutex);
  return m_redraws;
}

platform::MessageAnswer RecordingPatchHost::ShowMessageBox(
    const platform::MessageBoxRequest& request) {
  std::lock_guard lock(m_mutex);
  m_boxes.push_back(request);
  // Answers at once with the request's default, so no test waits for a user.
  return platform::DefaultAnswer(request);
}

std::vector<PatchNotification> RecordingPatchHost::Notifications() const {
  std::lock_guard lock(m_mutex);
  return m_notifications;
}

// Picks the status messages out of the log in posting order, repeats included.
std::vector<std::u16string> RecordingPatchHost::StatusTexts() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::u16string> texts;
  for (const PatchNotification& notification : m_notifications) {
    if (notification.message == patch::WM_PATCH_STATUS) texts.push_back(notification.text);
  }
  return texts;
}

std::vector<platform::MessageBoxRequest> RecordingPatchHost::MessageBoxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

// Empties the two logs only; button states, window flags, the redraw count and the file bar range
// carry over.
void RecordingPatchHost::Clear() {
  std::lock_guard lock(m_mutex);
  m_notifications.clear();
  m_boxes.clear();
}

}  // namespace testing_support
