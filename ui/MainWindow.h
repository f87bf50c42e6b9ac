// Running the launcher's window: the desktop's way in, beside the console host of
// launcher/main.cc.
//
// OpenDisplay() loads GTK and WebKitGTK (the executable does not load them at its start, so a
// console run and the hand-over to the copy stay fast), initialises GTK and tells whether a
// display could be opened (X11 or Wayland, from the environment as GTK reads it); without one
// the launcher stays on the console. Call it before any other GTK function.
// RunMainWindow() runs CUpgradeClientDlg over the process's pack controller until it ends and
// returns the exit code (0), or 1 when the pack controller cannot be made. Main thread only.
#pragma once

#include <string>

namespace ui {

bool OpenDisplay();
int RunMainWindow(const std::string& commandLine);

}  // namespace ui
