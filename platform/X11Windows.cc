#include "platform/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <memory>
#include <string>

namespace platform {
namespace {

// Xlib's default handler prints the error and exits the process, so one window closed in
// mid-search would end the launcher.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreer {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

// One property of a window: its items and their count, or none.
struct Property {
  std::unique_ptr<unsigned char, XFreer> data;
  unsigned long count = 0;
};

Property GetProperty(Display* display, Window window, Atom name, Atom type) {
  Property property;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so at most 65536 of them (256 KiB) are fetched.
  if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &actualFormat,
                         &property.count, &remaining, &data) != Success) {
    return {};
  }
  // Takes ownership before the checks, so the early return frees the data too. The call also
  // succeeds when the property has another type, hence the comparison.
  property.data.reset(data);
  if (actualType != type || !data) return {};
  return property;
}

// The window manager's client list, empty without a window manager.
std::vector<Window> ManagedWindows(Display* display, Window root) {
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  const Property list = GetProperty(display, root, clientList, XA_WINDOW);
  if (list.count == 0) return {};
  // Format 32 items arrive as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(list.data.get());
  return std::vector<Window>(items, items + list.count);
}

// The managed windows, or without a window manager the root window's children.
std::vector<Window> TopLevelWindows(Display* display, Window root) {
  if (std::vector<Window> managed = ManagedWindows(display, root); !managed.empty()) {
    return managed;
  }
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return {};
  const std::unique_ptr<Window, XFreer> owner(children);
  return children ? std::vector<Window>(children, children + count) : std::vector<Window>();
}

std::string WindowTitle(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Property name = GetProperty(display, window, netName, utf8);
  // Tests the data rather than the count, so a _NET_WM_NAME that is present but empty counts as
  // the title and WM_NAME is not asked.
  if (name.data) return std::string(reinterpret_cast<const char*>(name.data.get()), name.count);
  char* legacy = nullptr;
  if (!XFetchName(display, window, &legacy) || !legacy) return {};
  const std::unique_ptr<char, XFreer> owner(legacy);
  return legacy;
}

pid_t WindowProcess(Display* display, Window window, bool haveXRes) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Property pid = GetProperty(display, window, pidAtom, XA_CARDINAL);
  if (pid.count == 1)
    return static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pid.data.get()));
  if (!haveXRes) return 0;
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success) return 0;
  pid_t found = 0;
  // Stops at the first positive id; values that yield none are passed over.
  for (long i = 0; i < count && found <= 0; ++i) found = XResGetClientPid(&values[i]);
  XResClientIdsDestroy(count, values);
  return found > 0 ? found : 0;
}

}  // namespace

WindowProcessSearch FindWindowProcesses(std::string_view title) {
  WindowProcessSearch search;
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return search;
  search.displayOpened = true;
  const auto previous = XSetErrorHandler(&IgnoreXError);
  int eventBase = 0, errorBase = 0;
  const bool haveXRes = XResQueryExtension(display.get(), &eventBase, &errorBase);
  for (int screen = 0; screen < ScreenCount(display.get()); ++screen) {
    for (const Window window : TopLevelWindows(display.get(), RootWindow(display.get(), screen))) {
      if (WindowTitle(display.get(), window) != title) continue;
      const pid_t pid = WindowProcess(display.get(), window, haveXRes);
      if (pid <= 0) {
        ++search.windowsWithoutProcess;
      } else if (std::find(search.processes.begin(), search.processes.end(), pid) ==
                 search.processes.end()) {
        search.processes.push_back(pid);
      }
    }
  }
  XSync(display.get(), False);  // deliver pending errors while our handler is in place
  // The connection closes only on return, after this line, so errors still pending by then would
  // reach the previous handler; the sync above prevents that.
  XSetErrorHandler(previous);
  return search;
}

int RaiseProcessWindows(pid_t pid) {
  if (pid <= 0) return 0;
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return 0;
  const auto previous = XSetErrorHandler(&IgnoreXError);
  int eventBase = 0, errorBase = 0;
  const bool haveXRes = XResQueryExtension(display.get(), &eventBase, &errorBase);
  const Atom activeWindow = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
  int raised = 0;
  for (int screen = 0; screen < ScreenCount(display.get()); ++screen) {
    const Window root = RootWindow(display.get(), screen);
    const std::vector<Window> managed = ManagedWindows(display.get(), root);
    for (const Window window : managed.empty() ? TopLevelWindows(display.get(), root) : managed) {
      if (WindowProcess(display.get(), window, haveXRes) != pid) continue;
      if (!managed.empty()) {
        // Source 2: a request on the user's behalf, which managers honour without focus rules.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
      } else {
        XWindowAttributes attributes{};
        // GTK's hidden leader windows belong to the process too: only shown ones come forward.
        if (!XGetWindowAttributes(display.get(), window, &attributes) ||
            attributes.map_state != IsViewable) {
          continue;
        }
        XRaiseWindow(display.get(), window);
      }
      ++raised;
    }
  }
  XSync(display.get(), False);
  XSetErrorHandler(previous);
  return raised;
}

}  // namespace platform
