// GtkMessageBoxHost: message boxes as GTK dialogs, modal to the launcher's window.
//
// Installed as the process's message box host (platform/MessageBox.h) while the window runs.
// On the user interface thread Show runs the dialog in a nested loop. From any other thread
// (the patch worker) it hands the dialog to the main loop and waits for the player's answer;
// the main loop must keep running meanwhile, which it does, also while the window waits for a
// stopping session (that wait dispatches events). Buttons and default answer follow the request;
// closing the dialog by the window manager or Escape gives the request's default answer.
//
// The parent window is not owned and must outlive the host. Thread-safe.
#pragma once

#include <gtk/gtk.h>

#include <thread>

#include "platform/MessageBox.h"

namespace ui {

class GtkMessageBoxHost : public platform::MessageBoxHost {
 public:
  explicit GtkMessageBoxHost(GtkWindow* parent);
  ~GtkMessageBoxHost() override;
  GtkMessageBoxHost(const GtkMessageBoxHost&) = delete;
  GtkMessageBoxHost& operator=(const GtkMessageBoxHost&) = delete;

  platform::MessageAnswer Show(const platform::MessageBoxRequest& request) override;

 private:
  platform::MessageAnswer RunDialog(const platform::MessageBoxRequest& request);

  GtkWindow* const m_parent;
  const std::thread::id m_uiThread;
  platform::MessageBoxHost* m_previous = nullptr;
};

}  // namespace ui
