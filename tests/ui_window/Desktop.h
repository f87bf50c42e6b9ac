// A desktop for the window tests: a private Xvfb (1280 x 800, -noreset; tests/ui_login's
// XvfbProcess) with a solid root colour, and a private D-Bus session bus, so the accessibility
// bus starts on demand and assistive software (pyatspi) can read the launcher's window. While the
// object lives DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them; programs the test starts
// inherit both. Ok() is false (and Why() says why) when either could not be started.
//
// The desktop tools (xdotool, import for screenshots, the accessibility probe) run through the
// shell (tests/support/ShellCommand.h). Destruction stops the bus and the X server. One per test
// process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/SessionBus.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/XvfbProcess.h"

namespace ui_window_test {

// The root window's colour: what see-through parts of a window must show.
inline constexpr uint32_t kRootColour = 0xFF00FF;  // RGB
// Where Desktop::ParkPointer puts the pointer: near the screen's bottom-right corner.
inline constexpr int kParkedPointerX = 1270;
inline constexpr int kParkedPointerY = 790;

class Desktop {
 public:
  Desktop();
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
  // Started once DISPLAY points at xvfb_ (see SessionBus.h).
  std::optional<testing_support::SessionBus> bus_;
  std::string why_;
};

}  // namespace ui_window_test
