#include "patch/ConsoleHost.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/TextCodec.h"
#include "patch/SafeGamePath.h"
#include "platform/Terminal.h"

namespace patch {
namespace {

// "[#####-----]  50%" for `position` of 0..`range`; a position past the range shows full.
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

void ConsoleHost::Post(PatchNotification notification) {
  m_queue.Push(std::move(notification));
  if (m_queue.Size() >= kWakeBacklog) Wake();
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
  if (flag != PatchWindowFlag::kSessionRunning) return;
  {
    std::lock_guard lock(m_wakeMutex);
    m_sessionEnded = !value;
  }
  m_woken.notify_all();
}

void ConsoleHost::Wake() {
  // Taking the lock orders this wake after a waiter's check, so the wake is never lost.
  { std::lock_guard lock(m_wakeMutex); }
  m_woken.notify_all();
}

void ConsoleHost::WaitForWork(Clock::time_point deadline) {
  std::unique_lock lock(m_wakeMutex);
  while (!m_sessionEnded) {
    const size_t waiting = m_queue.Size();
    const Clock::time_point now = Clock::now();
    if (now >= deadline || (waiting > 0 && now >= m_nextDrain) || waiting >= kWakeBacklog) break;
    // With notifications waiting, sleep until their drain is due (a backlog or the session's
    // end still wakes); without, until the first one comes.
    m_woken.wait_until(lock, waiting > 0 ? std::min(deadline, m_nextDrain) : deadline);
  }
  if (m_sessionEnded && m_queue.Size() == 0) {
    // The worker clears the flag just before its thread ends: let it finish.
    lock.unlock();
    std::this_thread::yield();
  }
}

platform::MessageAnswer ConsoleHost::ShowMessageBox(const platform::MessageBoxRequest& request) {
  std::lock_guard lock(m_outputMutex);
  ClearDrawn();
  return platform::ShowMessageBox(request);
}

void ConsoleHost::PrintLine(std::FILE* stream, const std::string& line) {
  std::lock_guard lock(m_outputMutex);
  ClearDrawn();
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
}

void ConsoleHost::ClearDrawn() {
  if (!m_drawn) return;
  // Up to the first line's start, both lines blank: what comes next begins there.
  std::fputs("\r\033[K\033[1A\033[K", m_out);
  std::fflush(m_out);
  m_drawn = false;
  m_cleared.store(true);
}

size_t ConsoleHost::Pump(std::chrono::milliseconds wait) {
  Clock::time_point deadline = Clock::now() + wait;
  if (m_cleared.exchange(false)) m_dirty = true;
  // A change not yet drawn is drawn when its redraw is due, also when nothing else comes.
  if (m_terminal && m_dirty) deadline = std::min(deadline, m_lastRedraw + kRedrawInterval);
  WaitForWork(deadline);
  std::vector<PatchNotification> taken;
  m_queue.TakeAll(&taken);
  for (const PatchNotification& notification : taken) Apply(notification);
  const Clock::time_point now = Clock::now();
  if (!taken.empty()) m_nextDrain = now + kDrainInterval;
  // A sample also when nothing came: a stalled update's speed falls.
  if (m_planned) m_update.Sample(now, m_updateBytes);
  if (m_cleared.exchange(false)) m_dirty = true;
  if (m_terminal) {
    std::lock_guard lock(m_outputMutex);
    if (m_dirty && now - m_lastRedraw >= kRedrawInterval) Redraw(now);
  } else if (!taken.empty()) {
    // The lines of one drain leave in one write, not one each.
    std::fflush(m_out);
  }
  return taken.size();
}

void ConsoleHost::Finish() {
  if (!m_terminal) {
    EndTransfer();
    std::fflush(m_out);
    return;
  }
  std::lock_guard lock(m_outputMutex);
  if (m_cleared.exchange(false)) m_dirty = true;
  if (m_dirty) Redraw(Clock::now());
  if (!m_drawn) return;
  std::fputs("\n", m_out);
  std::fflush(m_out);
  m_drawn = false;
}

size_t ConsoleHost::Width() const {
  const size_t columns = platform::TerminalColumns(m_out);
  return columns > 0 ? columns : kTerminalWidth;
}

void ConsoleHost::Redraw(Clock::time_point now) {
  // One column is kept free: writing the last one makes some terminals wrap at once.
  const size_t width = Width();
  const size_t columns = width > 1 ? width - 1 : 1;
  const size_t barWidth = columns >= 60 ? kBarWidth : 10;

  // A file bar without a length (a transfer with none listed and no answer yet, or the wait
  // after it) shows no bar at all, never a full one.
  const bool lengthKnown = m_ranges[kFileBar] > 0;
  std::string fileLine = (lengthKnown ? Bar(m_positions[kFileBar], m_ranges[kFileBar], barWidth)
                                      : "[" + std::string(barWidth, '-') + "]    ?") +
                         "  ";
  if (m_inTransfer) {
    fileLine += ByteText(m_transferBytes);
    if (lengthKnown) fileLine += " / " + ByteText(m_ranges[kFileBar]);
    fileLine += "  ";
  }
  fileLine += m_status;

  std::string overallLine;
  if (m_planned) {
    // The files before the figures: a narrow terminal cuts the time left, not the count.
    overallLine = Bar(static_cast<int64_t>(m_updateBytes), m_update.Planned(), barWidth) + "  " +
                  std::to_string(m_filesArrived) + " / " + std::to_string(m_filesPlanned) +
                  " files  " + m_update.Text();
  } else {
    const uint64_t files = std::min<uint64_t>(
        m_positions[kOverallBar] <= 0 ? 0 : static_cast<uint64_t>(m_positions[kOverallBar]),
        m_ranges[kOverallBar]);
    overallLine = Bar(m_positions[kOverallBar], m_ranges[kOverallBar], barWidth) + "  " +
                  std::to_string(files) + " / " + std::to_string(m_ranges[kOverallBar]) +
                  " files checked";
  }

  // Back to the start of the first line when the two are on screen; each line cleared to its end.
  std::string text = m_drawn ? "\r\033[1A" : "\r";
  text += "\033[K" + CutColumns(fileLine, columns) + "\n\033[K" + CutColumns(overallLine, columns);
  std::fwrite(text.data(), 1, text.size(), m_out);
  std::fflush(m_out);
  m_drawn = true;
  m_dirty = false;
  m_lastRedraw = now;
}

void ConsoleHost::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), m_out);
}

void ConsoleHost::EndTransfer() {
  if (!m_inTransfer) return;
  if (!m_terminal && m_verbose) WriteLine("  " + ByteText(m_transferBytes));
  m_transferBytes = 0;
  m_inTransfer = false;
}

void ConsoleHost::ApplyStatus(const PatchNotification& notification) {
  EndTransfer();
  m_status = EscapedForLog(core::ToNarrow(notification.text));
  m_inTransfer = notification.event == PatchEvent::kFileStarted;
  if (m_inTransfer) {
    // Its own length replaces the listed one once the response tells it.
    m_ranges[kFileBar] = notification.size;
  }
  if (m_terminal) return;
  // The per-file check is one line for each listed file.
  if (notification.event == PatchEvent::kFileChecked && !m_verbose) return;
  if (notification.event == PatchEvent::kRetryWait) {
    // The spinner turns in place on a terminal; a line of its own would only hold its character.
    WriteLine(m_status.substr(0, m_status.find_last_not_of(" \\|/-") + 1));
    return;
  }
  WriteLine(m_status);
}

void ConsoleHost::Apply(const PatchNotification& notification) {
  m_dirty = true;
  switch (notification.message) {
    case WM_PATCH_PROGRESS:
      if (notification.event == PatchEvent::kUpdateBytes) {
        m_updateBytes = notification.lParam <= 0 ? 0 : static_cast<uint64_t>(notification.lParam);
        m_filesArrived = notification.size;
      }
      if (notification.wParam < m_positions.size()) {
        m_positions[notification.wParam] = notification.lParam;
      }
      // Each range change puts the bar back to 0 for a moment: the transfer's bytes only grow.
      if (notification.event == PatchEvent::kBytesReceived && m_inTransfer &&
          notification.lParam > 0) {
        m_transferBytes = std::max(m_transferBytes, static_cast<uint64_t>(notification.lParam));
      }
      break;
    case WM_PATCH_RANGE:
      if (notification.event == PatchEvent::kUpdatePlanned) {
        m_planned = true;
        m_update.SetPlanned(notification.lParam <= 0 ? 0
                                                     : static_cast<uint64_t>(notification.lParam));
        m_filesPlanned = notification.size;
      }
      if (notification.wParam < m_ranges.size()) {
        m_ranges[notification.wParam] =
            notification.lParam <= 0 ? 0 : static_cast<uint64_t>(notification.lParam);
      }
      if (notification.wParam == kFileBar) {
        m_fileBarRange.store(RememberedRange(notification.lParam));
      }
      break;
    case WM_PATCH_STATUS:
      ApplyStatus(notification);
      break;
  }
}

}  // namespace patch
