// Ctrl-C for the console launcher: the first SIGINT or SIGTERM asks the running patch session to
// stop, as closing the window does; a second one ends the process at once (exit code 130).
//
// InstallStopSignals() from the main thread before the session starts. While a
// StopSignalTarget lives, a signal requests a stop of its session's control; a signal that came
// before the target was made requests it when the target is made. The handler only touches
// lock-free atomics and calls _exit, both safe in a signal handler. StopSignalReceived() tells
// whether a stop was asked for this way.
#pragma once

#include "core/SessionControl.h"

namespace launcher {

bool InstallStopSignals();
bool StopSignalReceived();

class StopSignalTarget {
 public:
  // `control` must outlive the target.
  explicit StopSignalTarget(core::SessionControl& control);
  ~StopSignalTarget();
  StopSignalTarget(const StopSignalTarget&) = delete;
  StopSignalTarget& operator=(const StopSignalTarget&) = delete;
};

}  // namespace launcher
