// ConsoleHost: a PatchHost for runs without a window (tools, tests, terminals).
//
// The worker posts into a PatchNotificationQueue; the owning thread calls Pump, which applies
// what arrived: a file-bar range becomes the remembered range, ranges and positions are kept,
// and the stream (standard output by default) shows them. Every text shown has its control
// characters escaped (EscapedForLog), so names from the server cannot drive the terminal.
//
// A started file (PatchEvent::kFileStarted) begins a transfer: until the next status the bytes
// it received (kBytesReceived) are that file's, shown against its listed length until the
// response's own length arrives; the host counts the transfers and adds up their bytes for the
// session's bytes and speed. The overall bar is the session's: the files checked.
//
// On a plain stream (a pipe, a file) each status (phases, notices, fetched files) is one line with
// no control characters; the per-file check lines (kFileChecked) and each transfer's bytes only
// with `verbose`. The lines of one Pump are flushed together at its end.
//
// On a terminal two lines are redrawn in place, one per bar, at most every kRedrawInterval:
//
//   [#######-------]  50%  1.2 MB / 2.4 MB  512 KB/s  0:02 left  Download: data\a.pak
//   [##------------]  12%  41 / 352 files  12 fetched  3.1 MB
//
// (a file bar without a length, as a transfer before the server tells it, shows an empty bar,
// "?" and the transfer's bytes alone),
// fitted to the terminal's width, read again at each redraw (TIOCGWINSZ on the stream's file,
// kTerminalWidth when it has none). Finish() draws the last state and ends the lines.
//
// Buttons and window flags are plain values; there is a start button. Message boxes go to
// platform::ShowMessageBox (standard error, default answer, until a window host is installed).
// Does not own the stream; write errors are ignored.
//
// Pump sleeps until a notification arrives, the session ends (the worker clears
// kSessionRunning) or its wait runs out; on a terminal with a change not yet drawn, at most
// until the redraw is due. So a console run ends as soon as its session does. Notifications
// that come sooner than kDrainInterval after the last drain wait for it (unless
// kWakeBacklog of them are waiting or the session ended): a check of thousands of files
// wakes the owning thread a few times, not once per file.
//
// Thread-safety: Post, the getters and the setters from any thread; Pump, Finish and the
// position getter from the owning thread only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "patch/PatchHost.h"
#include "patch/PatchNotificationQueue.h"

namespace patch {

// "3.4 MB", "512.0 KB", "17 B": bytes in the largest unit (of 1024) that keeps a digit before the
// point.
std::string ByteText(uint64_t bytes);

class ConsoleHost : public PatchHost {
 public:
  using Clock = std::chrono::steady_clock;
  // The width used when the stream is not a terminal that can tell its own.
  static constexpr size_t kTerminalWidth = 80;
  static constexpr size_t kBarWidth = 20;
  static constexpr std::chrono::milliseconds kRedrawInterval{100};
  static constexpr std::chrono::milliseconds kDrainInterval{20};
  // Well below PatchNotificationQueue::kMaxPending, so a fast worker never fills the queue.
  static constexpr size_t kWakeBacklog = 1000;

  explicit ConsoleHost(std::FILE* out = stdout, bool terminal = false, bool verbose = false)
      : m_out(out), m_terminal(terminal), m_verbose(verbose), m_queue([this] { Wake(); }) {}

  void Post(PatchNotification notification) override;
  uint64_t FileBarRange() const override { return m_fileBarRange.load(); }
  bool HasStartButton() const override { return true; }
  void EnableButton(PatchButton button, bool enable) override;
  bool WindowFlag(PatchWindowFlag flag) const override;
  void SetWindowFlag(PatchWindowFlag flag, bool value) override;
  void RedrawStatus() override {}
  platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;

  // Applies the waiting notifications, waiting up to `wait` for the first (not at all once the
  // session has ended); returns how many.
  size_t Pump(std::chrono::milliseconds wait);
  bool ButtonEnabled(PatchButton button) const;
  int64_t Position(uint32_t bar) const { return bar < 2 ? m_positions[bar] : 0; }
  // Bytes the transfers shown so far received.
  uint64_t ReceivedBytes() const { return m_doneBytes + m_transferBytes; }
  // Redraws the last state and ends the terminal lines; on a plain stream ends the last transfer.
  void Finish();

 private:
  // Ends a Pump's wait: something was posted or the session ended.
  void Wake();
  // Sleeps until something was posted and the drain is due, the session ended, the backlog
  // grew to kWakeBacklog or `deadline` passed.
  void WaitForWork(Clock::time_point deadline);
  void Apply(const PatchNotification& notification);
  void ApplyStatus(const PatchNotification& notification);
  void EndTransfer();
  void WriteLine(const std::string& line);
  void Redraw(Clock::time_point now);
  size_t Width() const;
  // Bytes a second over the last few seconds; 0 before two samples.
  uint64_t Speed() const;

  std::FILE* const m_out;
  const bool m_terminal;
  const bool m_verbose;
  std::mutex m_wakeMutex;
  std::condition_variable m_woken;
  bool m_sessionEnded = false;                // guarded by m_wakeMutex
  PatchNotificationQueue m_queue;             // after the wake members its wake function uses
  std::atomic<uint64_t> m_fileBarRange{100};  // a bar's range before any is set: 0..100
  std::array<std::atomic<bool>, 3> m_buttons{};
  std::array<std::atomic<bool>, 3> m_flags{};
  // The rest: owning thread only.
  std::array<int64_t, 2> m_positions{};
  std::array<uint64_t, 2> m_ranges{100, 100};
  std::string m_status;  // escaped
  bool m_inTransfer = false;
  uint64_t m_transferBytes = 0;  // the most the running transfer has reached
  uint64_t m_doneBytes = 0;      // of the transfers before it
  uint64_t m_transfers = 0;      // transfers shown, the running one included
  std::deque<std::pair<Clock::time_point, uint64_t>> m_samples;  // (time, ReceivedBytes)
  bool m_dirty = false;
  bool m_drawn = false;  // the two terminal lines are on screen
  Clock::time_point m_lastRedraw{};
  Clock::time_point m_nextDrain{};  // notifications wait for this unless a wake is urgent
};

}  // namespace patch
