// A desktop for the window tests: a private Xvfb (1280 x 800, -noreset; tests/ui_login's
// XvfbProcess) with a solid root colour, and a private D-Bus session bus, so the accessibility
// bus starts on demand and assistive software (pyatspi) can read the launcher's window. While the
// object lives DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them; programs the test starts
// inherit both. Ok() is false (and Why() says why) when either could not be started.
//
// Helpers run the desktop tools through the shell: xdotool, import (screenshots), the
// accessibility probe. Destruction stops the bus and the X server. One per test process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/XvfbProcess.h"

namespace ui_window_test {

// The root window's colour: what see-through parts of a window must show.
inline constexpr uint32_t kRootColour = 0xFF00FF;  // RGB
// Where Desktop::ParkPointer puts the pointer: near the screen's bottom-right corner.
inline constexpr int kParkedPointerX = 1270;
inline constexpr int kParkedPointerY = 790;

struct Shell {
  int exitCode = -1;
  std::string output;  // standard output only
};
// Runs `command` with /bin/sh; standard error goes to the test's log.
Shell RunShell(const std::string& command);
// `text` in single quotes for the shell.
std::string Quote(const std::string& text);

class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Ok() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& display() const { return xvfb_.display(); }

  // xdotool with `arguments` (quoted already) on this display; true on exit code 0.
  bool Xdotool(const std::string& arguments) const;
  // The pointer where no window is (kParkedPointerX/Y: below and right of the launcher's
  // window, and outside weston's output).
  void ParkPointer() const;

 private:
  testing_support::XvfbProcess xvfb_;
  pid_t bus_ = 0;
  std::string why_;
};

}  // namespace ui_window_test
