// DialogTemplate: one window of the settings dialogs, built from its GtkBuilder definition in
// the embedded bundle (settings_dialogs.gresource.xml).
//
// A definition names its window "dialog", gives it a GtkHeaderBar as its caption, and carries
// string table keys ("IDS_...") where texts go: Create() replaces every header bar title, label
// and button label that starts with "IDS_" by the key's text, so the definitions hold no text of
// their own, and gives the window the header bar's title. The window is transient for the
// parent and not modal. Show() centres it over the parent (left = parent left + (parent width -
// own width) / 2, top likewise) and presents it.
//
// A definition that is missing from the bundle or does not build is a programming error:
// Create() returns false and nothing is open.
//
// Ownership: the object owns the window while it is open; Destroy() and the destructor destroy
// it (signals connected to it go with it). User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/CStringTable.h"
#include "ui/gtk/GtkPtr.h"

namespace ui::options {

// The text of `key` ("IDS_..."), as UTF-8.
std::string DialogText(app::CStringTable& strings, const char* key);

class DialogTemplate {
 public:
  DialogTemplate() = default;
  ~DialogTemplate() { Destroy(); }
  DialogTemplate(const DialogTemplate&) = delete;
  DialogTemplate& operator=(const DialogTemplate&) = delete;

  // `name`: the definition's file name in the bundle ("CSoundDlg.ui"). Destroys a window still
  // open first.
  bool Create(const char* name, GtkWindow* parent, app::CStringTable& strings);
  void Show();
  void Destroy();
  // The open window's close box and Escape run `cancel` (the window stays until it destroys it).
  void CancelOnCloseAndEscape(std::function<void()> cancel);

  bool IsOpen() const { return m_window != nullptr; }
  GtkWindow* Window() const { return GTK_WINDOW(m_window); }
  // The definition's object `id`; null when there is none or nothing is open.
  GtkWidget* Widget(const char* id) const;

 private:
  static gboolean OnMapped(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);

  GObjectPtr<GtkBuilder> m_builder;
  GtkWidget* m_window = nullptr;
  GtkWindow* m_parent = nullptr;
  std::function<void()> m_cancel;
  int m_targetLeft = 0;  // where Show() places the window, in root coordinates
  int m_targetTop = 0;
};

}  // namespace ui::options
