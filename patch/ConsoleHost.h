// ConsoleHost: a PatchHost for runs without a window (tools, tests, terminals).
//
// The worker posts into a PatchNotificationQueue; the owning thread calls Pump, which applies
// what arrived: a file-bar range becomes the remembered range, ranges and positions are kept,
// and the stream (standard output by default) shows them. On a plain stream each status text
// is written as one UTF-8 line, and the lines of one Pump are flushed together at its end. On a
// terminal one line is redrawn after each Pump that changed something: the two bars with their
// percentages and the status text, cut to kTerminalWidth columns; Finish() ends that line. Buttons
// and window flags are plain values; there is a start button. Message boxes go to
// platform::ShowMessageBox (standard error, default answer, until a window host is installed). Does
// not own the stream; write errors are ignored.
//
// Thread-safety: Post, the getters and the setters from any thread; Pump and the position
// getter from the owning thread only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "patch/PatchHost.h"
#include "patch/PatchNotificationQueue.h"

namespace patch {

class ConsoleHost : public PatchHost {
 public:
  static constexpr size_t kTerminalWidth = 100;
  static constexpr size_t kBarWidth = 20;

  explicit ConsoleHost(std::FILE* out = stdout, bool terminal = false)
      : m_out(out), m_terminal(terminal) {}

  void Post(PatchNotification notification) override;
  uint64_t FileBarRange() const override { return m_fileBarRange.load(); }
  bool HasStartButton() const override { return true; }
  void EnableButton(PatchButton button, bool enable) override;
  bool WindowFlag(PatchWindowFlag flag) const override;
  void SetWindowFlag(PatchWindowFlag flag, bool value) override;
  void RedrawStatus() override {}
  platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;

  // Applies the waiting notifications, waiting up to `wait` for the first; returns how many.
  size_t Pump(std::chrono::milliseconds wait);
  bool ButtonEnabled(PatchButton button) const;
  int64_t Position(uint32_t bar) const { return bar < 2 ? m_positions[bar] : 0; }
  // Ends the redrawn terminal line; nothing on a plain stream.
  void Finish();

 private:
  void Apply(const PatchNotification& notification);
  void Redraw();

  std::FILE* const m_out;
  const bool m_terminal;
  PatchNotificationQueue m_queue;
  std::atomic<uint64_t> m_fileBarRange{100};  // a bar's range before any is set: 0..100
  std::array<std::atomic<bool>, 3> m_buttons{};
  std::array<std::atomic<bool>, 4> m_flags{};
  std::array<int64_t, 2> m_positions{};        // owning thread only
  std::array<uint64_t, 2> m_ranges{100, 100};  // owning thread only
  std::string m_status;                        // owning thread only
  bool m_lineOpen = false;                     // owning thread only
};

}  // namespace patch
