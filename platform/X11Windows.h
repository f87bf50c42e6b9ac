// Finding the processes behind top-level X11 windows with a given title: how the launcher
// finds a game client that still runs (the Windows launcher looks the window up by title).
//
// FindWindowProcesses() connects to the display named by $DISPLAY and, on every screen,
// takes the window manager's client list (_NET_CLIENT_LIST) or, without a window manager,
// the root window's children (XQueryTree). A window's title is its _NET_WM_NAME (UTF-8) or
// else its WM_NAME; it must equal `title` exactly. The process comes from the window's
// _NET_WM_PID, or, where a client did not set that property, from the X server itself
// through the X resource extension (XResQueryClientIds). Windows whose process cannot be
// told are counted, not returned. The ids are those of the display's machine: the caller
// must only act on them through checks of its own (see ProcessTermination.h).
//
// Without a display (no $DISPLAY, or the server cannot be reached) it returns at once with
// `displayOpened` false. X errors of windows that vanish during the search are ignored: the
// Xlib error handler is swapped for the duration of the call, so call it on the start-up
// thread before other threads use Xlib.
//
// RaiseProcessWindows() brings the top-level windows of process `pid` to the front: with a
// window manager each window of its client list that belongs to the process gets the
// _NET_ACTIVE_WINDOW request (the manager maps, raises and focuses it); without one, each mapped
// root child of the process is raised (XRaiseWindow). Returns how many windows were asked to
// come forward; 0 without a display or without such a window. Same threading rule.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace platform {

struct WindowProcessSearch {
  bool displayOpened = false;
  std::vector<pid_t> processes;  // each process once, in the order its windows were found
  int windowsWithoutProcess = 0;
};

WindowProcessSearch FindWindowProcesses(std::string_view title);
int RaiseProcessWindows(pid_t pid);

}  // namespace platform
