// TransferFigures: what a player reads of an update in progress, as one text:
//
//   12.3 MB / 34.0 MB  1.2 MB/s  0:18 left
//
// the bytes received and planned, the speed over the last kSpeedWindow and the time the rest
// takes at that speed. The speed and the time are left out until two samples span some time,
// the time also while nothing arrives. The console's overall line and the window's status line
// both show it.
//
// A plain value; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace patch {

// "3.4 MB", "512.0 KB", "17 B": bytes in the largest unit (of 1024) that keeps a digit before the
// point.
std::string ByteText(uint64_t bytes);
// "0:07", "12:30", "1:02:03".
std::string DurationText(uint64_t seconds);

class TransferFigures {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSpeedWindow{3};

  void SetPlanned(uint64_t bytes) { m_Planned = bytes; }
  // `bytes` had been received at `now` (later samples have later times).
  void Sample(Clock::time_point now, uint64_t bytes);

  uint64_t Planned() const { return m_Planned; }
  uint64_t Received() const { return m_Samples.empty() ? 0 : m_Samples.back().second; }
  // Bytes a second over the window; 0 before two samples.
  uint64_t Speed() const;
  std::string Text() const;

 private:
  uint64_t m_Planned = 0;
  std::deque<std::pair<Clock::time_point, uint64_t>> m_Samples;  // (time, bytes), oldest first
};

}  // namespace patch
