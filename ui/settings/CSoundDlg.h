// CSoundDlg: the audio dialog. Two volume sliders (0 to 10) and three mute boxes over the
// process's GameSettings; Confirm stores them and writes "client.ini", Cancel drops them.
//
// Opened only from the options menu (COptionDlg). Open() builds the window over `parent`, sets
// the controls from the settings and shows it centred; the object lives on and is opened again
// the next time. "Mute All" sets both other boxes; either of those sets "Mute All" to whether
// both are set. Default puts the audio preset into the settings (both volumes 0.5, no mute) and
// shows it, and marks the settings changed by a button: Cancel (also Escape and the window's
// close box) then reloads the file to take it back. Confirm and every kind of cancel destroy the
// window and then run `onClosed`. A volume shows as the nearest tenth (settings/Volume.h), so a
// confirmed 7 comes back as 7.
//
// Ownership: the object owns its window while open. User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "app/CStringTable.h"
#include "ui/settings/DialogTemplate.h"

namespace ui::options {

class CSoundDlg {
 public:
  explicit CSoundDlg(std::function<void()> onClosed);
  CSoundDlg(const CSoundDlg&) = delete;
  CSoundDlg& operator=(const CSoundDlg&) = delete;

  void Open(GtkWindow* parent);
  bool IsOpen() const { return m_window.IsOpen(); }
  GtkWindow* Window() const { return m_window.Window(); }

  // Between the settings and the controls; `fromControls` also writes the file (a failed write
  // is not reported: the settings keep the new values).
  void ExchangeSettings(bool fromControls);

  void OnOK();
  void OnCancel();
  void OnDefault();

 private:
  static void OnAllMuteClicked(GtkButton* button, gpointer self);
  static void OnMuteClicked(GtkButton* button, gpointer self);
  static void OnButton(GtkButton* button, gpointer self);
  void Close();
  GtkToggleButton* Check(const char* id) const;
  GtkRange* Slider(const char* id) const;

  app::CStringTable m_strings;
  DialogTemplate m_window;
  std::function<void()> m_onClosed;
  bool m_bChangedByButton = false;
  bool m_bUpdating = false;  // the controls are being set from the settings
};

}  // namespace ui::options
