// StatusFigures: what the window's status line shows after a file's name while the files of an
// update arrive,
//
//   12.3 MB / 34.0 MB  1.2 MB/s  0:18 left
//
// the update's bytes received and planned, its speed and time left (patch/TransferFigures.h),
// read from the update bar's notifications. They show from the update's plan on while the last
// status names a started file (PatchEvent::kFileStarted); any other status (a phase, a retry
// wait, a notice, the completion) takes them away at once, and a phase ends the plan (the next
// session, from the file check, plans its own). They change at most every
// kRefreshInterval, so a player can read them.
//
// Plain value type; no GTK. User interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "patch/PatchNotification.h"
#include "patch/TransferFigures.h"

namespace ui {

class StatusFigures {
 public:
  using Clock = patch::TransferFigures::Clock;
  static constexpr std::chrono::milliseconds kRefreshInterval{250};

  void Apply(const patch::PatchNotification& notification);
  // Brings Text() up to `now`; true when it changed.
  bool Refresh(Clock::time_point now);
  // Empty while no figures show.
  const std::string& Text() const { return m_text; }

 private:
  patch::TransferFigures m_figures;
  bool m_planned = false;
  bool m_arriving = false;
  uint64_t m_received = 0;
  std::string m_text;
  Clock::time_point m_lastRefresh{};
};

}  // namespace ui
