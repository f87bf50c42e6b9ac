// CVedioSetDlg: the graphics dialog. Resolution, display mode and eleven quality lists, the
// brightness slider, six effect boxes with an "All" box, and the UI texture cache switch, over
// the process's GameSettings; presets; Confirm stores the controls and writes "client.ini".
//
// Opened only from the options menu (COptionDlg). Open() builds the window over `parent`, lists
// the display modes anew (platform/DisplayModes.h: the modes of the current depth and refresh,
// at least 800 x 600; "1024x768" without a mode when there are none), fills the lists, sets the
// controls from the settings and shows it centred. The object lives on and is opened again the
// next time.
//
// Controls and settings: each list's entry index maps to its setting as the kBindings table of
// CVedioSetDlg.cc says; the frame rate lock and brightness as ControlMappings.h says; the
// graphics quality list opens on its last entry whatever the setting holds. A stored value a
// list cannot show leaves the list without a selection, and a list without a selection leaves
// its setting alone on Confirm. The resolution shows the first mode of the stored width and
// height (else the first entry); Confirm stores the chosen mode's size, its refresh when known,
// and the display mode; the "1024x768" fallback leaves all four alone.
//
// Buttons: the presets (Low, Medium, High, Ultra; Default = Ultra's level 0) change the
// settings at once and show them, and mark the settings changed by a button: Cancel (also
// Escape and the window's close box) then reloads the file to take them back. Confirm and every
// kind of cancel destroy the window and then run `onClosed`.
//
// The process's GameSettings goes with this object (GameSettings::ReleaseInstance), which lives
// as long as the main window. User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/CStringTable.h"
#include "platform/DisplayModes.h"
#include "ui/settings/DialogTemplate.h"

namespace ui::options {

class CVedioSetDlg {
 public:
  explicit CVedioSetDlg(std::function<void()> onClosed);
  ~CVedioSetDlg();
  CVedioSetDlg(const CVedioSetDlg&) = delete;
  CVedioSetDlg& operator=(const CVedioSetDlg&) = delete;

  void Open(GtkWindow* parent);
  bool IsOpen() const { return m_window.IsOpen(); }
  GtkWindow* Window() const { return m_window.Window(); }

  // Between the settings and the controls; `fromControls` also writes the file (a failed write
  // is not reported: the settings keep the new values).
  void ExchangeSettings(bool fromControls);

  void OnOK();
  void OnCancel();
  // 0 (Default) to 4 (Ultra).
  void OnPreset(int level);

 private:
  void ListDisplayModes();
  void FillLists();
  void ShowResolution();
  static void OnAllEffectsClicked(GtkButton* button, gpointer self);
  static void OnEffectClicked(GtkButton* button, gpointer self);
  static void OnButton(GtkButton* button, gpointer self);
  void Close();
  bool AllEffectsChecked() const;
  GtkComboBox* List(const char* id) const;
  GtkToggleButton* Check(const char* id) const;

  app::CStringTable m_strings;
  DialogTemplate m_window;
  std::function<void()> m_onClosed;
  bool m_bChangedByButton = false;
  bool m_bUpdating = false;  // the controls are being set from the settings
  // The resolution list's entries: one mode each, or the single fallback without one.
  std::vector<std::optional<platform::DisplayMode>> m_resolutions;
};

}  // namespace ui::options
