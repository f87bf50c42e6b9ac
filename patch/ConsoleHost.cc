#include "patch/ConsoleHost.h"

#include <algorithm>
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
  if (taken.empty()) return 0;
  if (m_terminal) {
    Redraw();
  } else {
    // The status lines of one drain leave in one write, not one each.
    std::fflush(m_out);
  }
  return taken.size();
}

void ConsoleHost::Finish() {
  if (!m_lineOpen) return;
  std::fputs("\n", m_out);
  std::fflush(m_out);
  m_lineOpen = false;
}

namespace {

// "[#####-----] 50%" for `position` of 0..`range`; a position past the range shows full.
std::string Bar(int64_t position, uint64_t range, size_t width) {
  const uint64_t done = position <= 0 ? 0 : std::min<uint64_t>(position, range);
  const size_t filled = range == 0 ? width : static_cast<size_t>(done * width / range);
  const unsigned percent = range == 0 ? 100u : static_cast<unsigned>(done * 100 / range);
  std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
  char number[8];
  std::snprintf(number, sizeof(number), "%4u%%", percent);
  return bar + number;
}

// Cuts UTF-8 `text` to at most `columns` code points.
std::string CutColumns(const std::string& text, size_t columns) {
  size_t points = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && points++ == columns) {
      return text.substr(0, i);
    }
  }
  return text;
}

}  // namespace

void ConsoleHost::Redraw() {
  std::string line = "\r\033[K" + Bar(m_positions[kFileBar], m_ranges[kFileBar], kBarWidth) + " " +
                     Bar(m_positions[kOverallBar], m_ranges[kOverallBar], kBarWidth) + " ";
  const size_t used = 2 * (kBarWidth + 8);  // two bars of "[...] 100% "
  line += CutColumns(m_status, kTerminalWidth > used ? kTerminalWidth - used : 0);
  std::fwrite(line.data(), 1, line.size(), m_out);
  std::fflush(m_out);
  m_lineOpen = true;
}

void ConsoleHost::Apply(const PatchNotification& notification) {
  switch (notification.message) {
    case WM_PATCH_PROGRESS:
      if (notification.wParam < m_positions.size()) {
        m_positions[notification.wParam] = notification.lParam;
      }
      break;
    case WM_PATCH_RANGE:
      if (notification.wParam < m_ranges.size()) {
        m_ranges[notification.wParam] =
            notification.lParam <= 0 ? 0 : static_cast<uint64_t>(notification.lParam);
      }
      if (notification.wParam == kFileBar) {
        m_fileBarRange.store(RememberedRange(notification.lParam));
      }
      break;
    case WM_PATCH_STATUS: {
      if (m_terminal) {
        m_status = core::ToNarrow(notification.text);
        break;
      }
      const std::string line = core::ToNarrow(notification.text) + "\n";
      std::fwrite(line.data(), 1, line.size(), m_out);
      break;
    }
  }
}

}  // namespace patch
