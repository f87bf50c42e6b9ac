#include "ui/MainWindow.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "pack/PackCtrl.h"
#include "ui/CUpgradeClientDlg.h"

namespace ui {

bool OpenDisplay() {
  return gtk_init_check(nullptr, nullptr) == TRUE;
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
