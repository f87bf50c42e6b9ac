#include "ui/StartRefusalDialog.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/X11Windows.h"

namespace ui {

void ShowStartRefusal(const app::StartRefusal& refusal) {
  if (refusal.anotherLauncher && platform::RaiseProcessWindows(refusal.holder) > 0) return;
  // The words begin in lower case to follow "Launcher: " on standard error.
  std::string text = refusal.text;
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  constexpr char kTitle[] = "Moonridge launcher";
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  // Assistive software names an alert by its kind ("Error") unless told: give it its title.
  AtkObject* accessible = gtk_widget_get_accessible(dialog);
  atk_object_set_name(accessible, kTitle);
  atk_object_set_description(accessible, text.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace ui
