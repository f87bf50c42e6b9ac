// COptionDlg: the options menu the main window's settings button opens: Graphics, Audio and
// Close, over the main window.
//
// Open() builds the menu centred over `parent` and shows it. Graphics and Audio destroy the
// menu and open the graphics (CVedioSetDlg) or audio dialog (CSoundDlg) over the same parent;
// Escape in the menu opens the audio dialog too. Close (and a close request from the window
// manager, as Alt+F4) destroys the menu. `onClosed` runs when the menu closes by Close and when
// a settings dialog opened from it closes by any path, not when a settings dialog takes the
// menu's place: the main window enables its settings button again there.
//
// The object and its two dialog objects live as long as the main window; their windows are made
// on demand, so one object is shown many times. Destroying the object destroys any open window
// without running `onClosed`, and the graphics dialog object takes the process's GameSettings
// with it. User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "app/CStringTable.h"
#include "ui/settings/CSoundDlg.h"
#include "ui/settings/CVedioSetDlg.h"
#include "ui/settings/DialogTemplate.h"

namespace ui::options {

class COptionDlg {
 public:
  explicit COptionDlg(std::function<void()> onClosed);
  ~COptionDlg();
  COptionDlg(const COptionDlg&) = delete;
  COptionDlg& operator=(const COptionDlg&) = delete;

  // Opens the menu; nothing when the menu or a settings dialog is open already.
  void Open(GtkWindow* parent);
  // The menu or a settings dialog is open.
  bool IsOpen() const;
  GtkWindow* Window() const { return m_window.Window(); }

  void OnScreenOption();
  void OnSoundOption();
  void OnCloseOption();

  CVedioSetDlg& VideoDialog() { return m_videoDlg; }
  CSoundDlg& SoundDialog() { return m_soundDlg; }

 private:
  static void OnButton(GtkButton* button, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  void Closed();

  app::CStringTable m_strings;
  DialogTemplate m_window;
  GtkWindow* m_parent = nullptr;
  std::function<void()> m_onClosed;
  bool m_bDestroying = false;
  // Declared after m_onClosed so they go first; they must not call back while the object goes.
  CVedioSetDlg m_videoDlg;
  CSoundDlg m_soundDlg;
};

}  // namespace ui::options
