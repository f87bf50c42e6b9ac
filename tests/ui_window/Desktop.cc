#include "tests/ui_window/Desktop.h"

#include <stdlib.h>

#include <string>

namespace ui_window_test {

using testing_support::RunShellCommand;

Desktop::Desktop() {
  if (xvfb_.display().empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  setenv("DISPLAY", xvfb_.display().c_str(), 1);
  if (RunShellCommand("xsetroot -solid '#ff00ff'").exitCode != 0) {
    why_ = "xsetroot failed";
    return;
  }
  bus_.emplace();
  if (!bus_->Ok()) {
    why_ = "dbus-daemon did not start";
    return;
  }
  // GTK loads its accessibility bridge unless told not to.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  // The accessibility bus and registry up before any launcher starts, so each launcher finds
  // them at once instead of racing a probe to start them.
  RunShellCommand(std::string("/usr/bin/python3 ") + UI_WINDOW_PROBE + " 0");
}

bool Desktop::Xdotool(const std::string& arguments) const {
  return RunShellCommand("xdotool " + arguments).exitCode == 0;
}

void Desktop::ParkPointer() const {
  Xdotool("mousemove " + std::to_string(kParkedPointerX) + " " + std::to_string(kParkedPointerY));
}

}  // namespace ui_window_test
