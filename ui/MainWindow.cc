#include "ui/MainWindow.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "pack/PackCtrl.h"
#include "ui/CUpgradeClientDlg.h"

namespace ui {

namespace {

// The window's libraries are not loaded with the executable (cmake/DropWindowLibraries.cmake):
// loading them globally here lets the lazily bound GTK and WebKit calls find them.
bool LoadWindowLibraries() {
  for (const char* library : {"libgtk-3.so.0", "libwebkit2gtk-4.1.so.0"}) {
    if (dlopen(library, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      std::fprintf(stderr, "Launcher: no window: %s\n", dlerror());
      return false;
    }
  }
  return true;
}

}  // namespace

bool OpenDisplay() {
  return LoadWindowLibraries() && gtk_init_check(nullptr, nullptr) == TRUE;
}

int RunMainWindow(const std::string& commandLine) {
  pack::PackCtrl* pack = pack::PackCtrlInstance();
  if (pack == nullptr) {
    std::fprintf(stderr, "Launcher: the pack controller cannot be created\n");
    return 1;
  }
  CUpgradeClientDlg dialog(commandLine, *pack);
  return dialog.DoModal();
}

}  // namespace ui
