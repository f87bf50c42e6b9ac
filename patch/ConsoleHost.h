// ConsoleHost: a PatchHost for runs without a window (tools, tests, terminals).
//
// The worker posts into a PatchNotificationQueue; the owning thread calls Pump, which applies
// what arrived: each status text is written as one UTF-8 line to the stream (standard
// output by default), a file-bar range becomes the remembered range, and positions are kept.
// Buttons and window flags are plain values; there is a start button. Message boxes go to
// platform::ShowMessageBox. Does not own the stream; write errors are ignored.
//
// Thread-safety: Post, the getters and the setters from any thread; Pump and the position
// getter from the owning thread only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>

#include "patch/PatchHost.h"
#include "patch/PatchNotificationQueue.h"

namespace patch {

class ConsoleHost : public PatchHost {
 public:
  explicit ConsoleHost(std::FILE* out = stdout) : m_out(out) {}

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

 private:
  void Apply(const PatchNotification& notification);

  std::FILE* const m_out;
  PatchNotificationQueue m_queue;
  std::atomic<uint64_t> m_fileBarRange{100};  // a bar's range before any is set: 0..100
  std::array<std::atomic<bool>, 3> m_buttons{};
  std::array<std::atomic<bool>, 4> m_flags{};
  std::array<int64_t, 2> m_positions{};  // owning thread only
};

}  // namespace patch
