/*
 * Runs the options menu and hands over to one of two settings dialogs, with at most one of the
 * three windows open at a time. Buttons, the close request and Escape all end in one of three
 * On... methods, which destroy the menu first. The menu's own close and both dialogs' callbacks
 * meet in Closed, which notifies the main window.
 */
#include "ui/settings/COptionDlg.h"

#include <gdk/gdkkeysyms.h>

namespace ui::options {
namespace {

constexpr char kTemplate[] = "COptionDlg.ui";

}  // namespace

COptionDlg::COptionDlg(std::function<void()> onClosed)
    : m_onClosed(std::move(onClosed)),
      m_videoDlg([this] { Closed(); }),
      m_soundDlg([this] { Closed(); }) {}

COptionDlg::~COptionDlg() {
  // Set before anything is torn down, so Closed stays silent while the members go.
  m_bDestroying = true;
  m_window.Destroy();
}

void COptionDlg::Open(GtkWindow* parent) {
  if (IsOpen() || !m_window.Create(kTemplate, parent, m_strings)) return;
  // Kept because the settings dialogs open later, over the same parent.
  m_parent = parent;
  for (const char* id : {"screen_option", "sound_option", "close_option"}) {
    g_signal_connect(m_window.Widget(id), "clicked", G_CALLBACK(OnButton), this);
  }
  g_signal_connect(m_window.Window(), "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(m_window.Window(), "key-press-event", G_CALLBACK(OnKeyPress), this);
  m_window.Show();
}

bool COptionDlg::IsOpen() const {
  return m_window.IsOpen() || m_videoDlg.IsOpen() || m_soundDlg.IsOpen();
}

void COptionDlg::OnScreenOption() {
  m_window.Destroy();
  m_videoDlg.Open(m_parent);
  // A dialog that could not be built must not leave the settings button disabled.
  if (!m_videoDlg.IsOpen()) Closed();
}

void COptionDlg::OnSoundOption() {
  m_window.Destroy();
  m_soundDlg.Open(m_parent);
  if (!m_soundDlg.IsOpen()) Closed();
}

void COptionDlg::OnCloseOption() {
  m_window.Destroy();
  Closed();
}

void COptionDlg::Closed() {
  // An empty std::function throws when called, hence the second test.
  if (!m_bDestroying && m_onClosed) m_onClosed();
}

void COptionDlg::OnButton(GtkButton* button, gpointer self) {
  auto* menu = static_cast<COptionDlg*>(self);
  const GtkWidget* widget = GTK_WIDGET(button);
  // One handler serves the three buttons, so the sender is told apart by its widget pointer.
  if (widget == menu->m_window.Widget("screen_option")) {
    menu->OnScreenOption();
  } else if (widget == menu->m_window.Widget("sound_option")) {
    menu->OnSoundOption();
  } else {
    menu->OnCloseOption();
  }
}

gboolean COptionDlg::OnDeleteEvent(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  static_cast<COptionDlg*>(self)->OnCloseOption();
  // TRUE stops GTK's default handling, which would destroy the window itself.
  return TRUE;
}

// Escape stands for the menu's cancel button, which is the Audio button.
gboolean COptionDlg::OnKeyPress(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<COptionDlg*>(self)->OnSoundOption();
  return TRUE;
}

}  // namespace ui::options
