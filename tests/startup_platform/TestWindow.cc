// A stand-in for a game client: one top-level X11 window with the given title, then it
// waits to be ended. Usage: test_window TITLE NAMING PID
//   NAMING "net": the title as _NET_WM_NAME (UTF-8) and WM_NAME; "legacy": WM_NAME only
//   PID    "pid": _NET_WM_PID set; "nopid": no such property (the X server still knows)
// Prints "ready <window id>" once the window exists on the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 3;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
  XStoreName(display, window, argv[1]);
  if (strcmp(argv[2], "net") == 0) {
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(argv[1]),
                    static_cast<int>(strlen(argv[1])));
  }
  if (strcmp(argv[3], "pid") == 0) {
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  XMapWindow(display, window);
  XSync(display, False);
  printf("ready %lu\n", static_cast<unsigned long>(window));
  fflush(stdout);
  for (;;) pause();
}
