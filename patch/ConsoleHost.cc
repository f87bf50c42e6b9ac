#include "patch/ConsoleHost.h"

#include <string>
#include <vector>

#include "core/TextCodec.h"

namespace patch {

void ConsoleHost::Post(PatchNotification notification) {
  m_queue.Push(std::move(notification));
}

void ConsoleHost::EnableButton(PatchButton button, bool enable) {
  m_buttons[static_cast<size_t>(button)].store(enable);
}

bool ConsoleHost::ButtonEnabled(PatchButton button) const {
  return m_buttons[static_cast<size_t>(button)].load();
}

bool ConsoleHost::WindowFlag(PatchWindowFlag flag) const {
  return m_flags[static_cast<size_t>(flag)].load();
}

void ConsoleHost::SetWindowFlag(PatchWindowFlag flag, bool value) {
  m_flags[static_cast<size_t>(flag)].store(value);
}

platform::MessageAnswer ConsoleHost::ShowMessageBox(const platform::MessageBoxRequest& request) {
  return platform::ShowMessageBox(request);
}

size_t ConsoleHost::Pump(std::chrono::milliseconds wait) {
  std::vector<PatchNotification> taken;
  m_queue.WaitAndTakeAll(&taken, wait);
  for (const PatchNotification& notification : taken) Apply(notification);
  return taken.size();
}

void ConsoleHost::Apply(const PatchNotification& notification) {
  switch (notification.message) {
    case WM_PATCH_PROGRESS:
      if (notification.wParam < m_positions.size()) {
        m_positions[notification.wParam] = notification.lParam;
      }
      break;
    case WM_PATCH_RANGE:
      if (notification.wParam == kFileBar) {
        m_fileBarRange.store(RememberedRange(notification.lParam));
      }
      break;
    case WM_PATCH_STATUS: {
      const std::string line = core::ToNarrow(notification.text) + "\n";
      std::fwrite(line.data(), 1, line.size(), m_out);
      std::fflush(m_out);
      break;
    }
  }
}

}  // namespace patch
