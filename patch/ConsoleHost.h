// ConsoleHost: a PatchHost for runs without a window (tools, tests, terminals).
//
// The worker posts into a PatchNotificationQueue; the owning thread calls Pump, which applies
// what arrived: a file-bar range becomes the remembered range, ranges and positions are kept,
// and the stream (standard output by default) shows them. Every text shown has its control
// characters escaped (EscapedForLog), so names from the server cannot drive the terminal.
//
// A started file (PatchEvent::kFileStarted) begins a transfer: until the next status the bytes
// it received (kBytesReceived) are that file's, shown against its listed length until the
// response's own length arrives. The overall line is the files checked until the update is
// planned (kUpdatePlanned on the update bar), then the game files arrived of those planned and
// the update's bytes received and planned, its speed and time left (patch/TransferFigures.h).
//
// On a plain stream (a pipe, a file) each status (phases, notices, fetched files) is one line with
// no control characters; the per-file check lines (kFileChecked) and each transfer's bytes only
// with `verbose`; a retry wait's line without its spinner. The lines of one Pump are flushed
// together at its end.
//
// On a terminal two lines are redrawn in place, one per bar, at most every kRedrawInterval:
//
//   [#######-------]  50%  1.2 MB / 2.4 MB  Download: data\a.pak
//   [##------------]  12%  12 / 352 files  3.1 MB / 25.0 MB  1.2 MB/s  0:18 left
//
// (a file bar without a length, as a transfer before the server tells it, shows an empty bar,
// "?" and the transfer's bytes alone),
// fitted to the terminal's width, read again at each redraw (TIOCGWINSZ on the stream's file,
// kTerminalWidth when it has none). Finish() draws the last state and ends the lines. A line
// printed through PrintLine or a message box (any thread) first clears the two lines, which are
// drawn again below it at the next Pump: progress and messages never share a line.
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
// Thread-safety: Post, PrintLine, ShowMessageBox, the getters and the setters from any thread;
// Pump, Finish and the position and byte getters from the owning thread only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "patch/PatchHost.h"
#include "patch/PatchNotificationQueue.h"
#include "patch/TransferFigures.h"

namespace patch {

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
  void PrintLine(std::FILE* stream, const std::string& line) override;

  // Applies the waiting notifications, waiting up to `wait` for the first (not at all once the
  // session has ended); returns how many.
  size_t Pump(std::chrono::milliseconds wait);
  bool ButtonEnabled(PatchButton button) const;
  int64_t Position(uint32_t bar) const { return bar < 2 ? m_positions[bar] : 0; }
  // The update's bytes received so far (0 before its plan).
  uint64_t ReceivedBytes() const { return m_updateBytes; }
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
  // With m_outputMutex held.
  void Redraw(Clock::time_point now);
  void ClearDrawn();
  size_t Width() const;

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
  bool m_planned = false;        // the update bar's range arrived
  uint64_t m_updateBytes = 0;    // its position
  uint64_t m_filesPlanned = 0;
  uint64_t m_filesArrived = 0;
  TransferFigures m_update;
  bool m_dirty = false;
  std::mutex m_outputMutex;  // orders the terminal lines against PrintLine and message boxes
  bool m_drawn = false;      // the two terminal lines are on screen; guarded by m_outputMutex
  std::atomic<bool> m_cleared{false};  // a message cleared them: draw them again
  Clock::time_point m_lastRedraw{};
  Clock::time_point m_nextDrain{};  // notifications wait for this unless a wake is urgent
};

}  // namespace patch
