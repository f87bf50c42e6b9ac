// Plays the launcher's main window for the settings dialog tests: a plain window titled
// "Main window" at 100,60 of 1000 x 640 with one "Settings" button, which works as the main
// window's settings button does (disabled while the options menu or a settings dialog is open,
// enabled again when they close). Runs in the game folder given as its only argument, where
// the dialogs read and write "client.ini". Ends when the window is closed or on SIGTERM. On
// SIGUSR1 it writes "glyphs.txt" there (by rename, so a reader sees it whole): one line per label
// of every shown window, "<characters no installed font draws>\t<text>".
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ui/settings/COptionDlg.h"

namespace {

constexpr int kLeft = 100;
constexpr int kTop = 60;
constexpr int kWidth = 1000;
constexpr int kHeight = 640;

gboolean OnTerm(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void ListLabels(GtkWidget* widget, std::string* lines) {
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    const int unknown =
        pango_layout_get_unknown_glyphs_count(gtk_label_get_layout(GTK_LABEL(widget)));
    *lines += std::to_string(unknown) + "\t" + gtk_label_get_text(GTK_LABEL(widget)) + "\n";
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) {
      ListLabels(GTK_WIDGET(child->data), lines);
    }
    g_list_free(children);
  }
}

gboolean OnGlyphReport(gpointer) {
  std::string lines;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window != nullptr; window = window->next) {
    ListLabels(GTK_WIDGET(window->data), &lines);
  }
  g_list_free(windows);
  if (std::FILE* file = std::fopen("glyphs.txt.new", "w")) {
    std::fputs(lines.c_str(), file);
    std::fclose(file);
    std::rename("glyphs.txt.new", "glyphs.txt");
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: settings_harness GAME_FOLDER\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, OnTerm, loop);
  g_unix_signal_add(SIGUSR1, OnGlyphReport, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Main window");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_move(GTK_WINDOW(window), kLeft, kTop);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     g_main_loop_quit(static_cast<GMainLoop*>(data));
                     return TRUE;
                   }),
                   loop);
  GtkWidget* button = gtk_button_new_with_label("Settings");
  gtk_widget_set_halign(button, GTK_ALIGN_START);
  gtk_widget_set_valign(button, GTK_ALIGN_START);
  gtk_widget_set_margin_start(button, 20);
  gtk_widget_set_margin_top(button, 20);
  gtk_container_add(GTK_CONTAINER(window), button);

  {
    ui::options::COptionDlg options([button] { gtk_widget_set_sensitive(button, TRUE); });
    struct Context {
      ui::options::COptionDlg* options;
      GtkWindow* window;
    } context{&options, GTK_WINDOW(window)};
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer data) {
                       auto* context = static_cast<Context*>(data);
                       gtk_widget_set_sensitive(GTK_WIDGET(self), FALSE);
                       context->options->Open(context->window);
                     }),
                     &context);
    gtk_widget_show_all(window);
    g_main_loop_run(loop);
    g_signal_handlers_disconnect_by_data(button, &context);
  }
  gtk_widget_destroy(window);
  g_main_loop_unref(loop);
  return 0;
}
