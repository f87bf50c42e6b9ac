// Plays the launcher's main window for the login tests: a plain window whose "page area" the
// login window is placed against, an owner that records the game starts, and a message box
// host that records the boxes. Everything goes to the record file, one line each:
//   open <0|1>                 a press of the start button and whether a login window exists
//   box <text>                 a message box
//   start <account> <password> StartGameWithLogin
//   window <x> <y> <w> <h> <deletable> <title>   the login window, once its page is done
//   done <address>             the address the run waited for has loaded
// Arguments (--name=value): record, web-login, steam-api2, steam-api3, client-id,
// redirect-uri, companion (library file; the launcher's own place by default), steam (Steam mode),
// opens (presses of the start button: the first at once, the others when the login window shows),
// until (wait for a document whose address holds this text), screenshot (a file for `import -window
// root`). Exit status 0 when the run ended as planned, 3 when the page never came (guard time).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/LauncherMod.h"
#include "platform/MessageBox.h"
#include "ui/login/LoginController.h"

namespace {

constexpr GdkRectangle kPageArea = {20, 100, 700, 600};
constexpr guint kGuardSeconds = 60;

std::map<std::string, std::string> g_args;
FILE* g_record = nullptr;
int g_exitStatus = 0;

void Record(const std::string& line) {
  fprintf(g_record, "%s\n", line.c_str());
  fflush(g_record);
}

class RecordingOwner : public ui::login::LoginOwner {
 public:
  void StartGameWithLogin(const std::string& account, const std::string& password) override {
    Record("start " + account + " " + password);
  }
};

class RecordingBoxes : public platform::MessageBoxHost {
 public:
  platform::MessageAnswer Show(const platform::MessageBoxRequest& request) override {
    Record("box " + request.text);
    return platform::DefaultAnswer(request);
  }
};

struct Harness {
  ui::login::LoginController* controller = nullptr;
  int opensLeft = 0;
  bool watching = false;
};

void Press(Harness* harness) {
  --harness->opensLeft;
  Record(std::string("open ") + (harness->controller->Open(kPageArea) ? "1" : "0"));
}

void Finish(const std::string& address) {
  Record("done " + address);
  gtk_main_quit();
}

gboolean FinishLater(gpointer data) {
  auto* address = static_cast<std::string*>(data);
  Finish(*address);
  delete address;
  return G_SOURCE_REMOVE;
}

void OnScreenshotTaken(GPid pid, gint, gpointer data) {
  g_spawn_close_pid(pid);
  FinishLater(data);
}

// Runs `import` while the main loop goes on, so the windows can still paint.
gboolean TakeScreenshot(gpointer data) {
  gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"),
                   const_cast<gchar*>("root"), const_cast<gchar*>(g_args["screenshot"].c_str()),
                   nullptr};
  GPid pid = 0;
  if (g_spawn_async(nullptr, argv, nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                    &pid, nullptr)) {
    g_child_watch_add(pid, OnScreenshotTaken, data);
  } else {
    FinishLater(data);
  }
  return G_SOURCE_REMOVE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* harness = static_cast<Harness*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (event != WEBKIT_LOAD_FINISHED || uri == nullptr || !harness->watching ||
      strstr(uri, g_args["until"].c_str()) == nullptr) {
    return;
  }
  harness->watching = false;
  GtkWindow* window = harness->controller->LoginWindow()->Window();
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &w, &h);
  Record("window " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
         std::to_string(h) + " " + (gtk_window_get_deletable(window) ? "1" : "0") + " '" +
         gtk_window_get_title(window) + "' '" +
         atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(window))) + "'");
  // After the login's own idle work (a game start is queued at the default idle priority);
  // a screenshot waits a moment more for the page to be painted.
  if (!g_args["screenshot"].empty()) {
    g_timeout_add(1500, TakeScreenshot, new std::string(uri));
  } else {
    g_idle_add_full(G_PRIORITY_LOW, FinishLater, new std::string(uri), nullptr);
  }
}

// Waits for the login window to appear, then watches its page and presses again.
gboolean WatchForWindow(gpointer data) {
  auto* harness = static_cast<Harness*>(data);
  ui::login::CWebLoginWnd* login = harness->controller->LoginWindow();
  if (login == nullptr || login->Window() == nullptr) return G_SOURCE_CONTINUE;
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(login->Window()));
  if (view != nullptr) g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), harness);
  harness->watching = true;
  while (harness->opensLeft > 0) Press(harness);
  return G_SOURCE_REMOVE;
}

gboolean Start(gpointer data) {
  auto* harness = static_cast<Harness*>(data);
  Press(harness);
  if (harness->controller->LoginWindow() != nullptr) {
    g_timeout_add(50, WatchForWindow, harness);
  } else {
    while (harness->opensLeft > 0) Press(harness);
    gtk_main_quit();
  }
  return G_SOURCE_REMOVE;
}

gboolean Guard(gpointer) {
  Record("timeout");
  g_exitStatus = 3;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strncmp(arg, "--", 2) != 0) continue;
    const char* equals = strchr(arg, '=');
    if (equals == nullptr) {
      g_args[arg + 2] = "1";
    } else {
      g_args[std::string(arg + 2, equals)] = equals + 1;
    }
  }
  g_record = fopen(g_args["record"].c_str(), "a");
  if (g_record == nullptr) return 2;

  app::LauncherModSettings settings;
  settings.webLogin = g_args["web-login"];
  settings.steamLoginApi2 = g_args["steam-api2"];
  settings.steamLoginApi3 = g_args["steam-api3"];
  settings.steamClientId = g_args["client-id"];
  settings.steamRedirectUri = g_args["redirect-uri"];

  RecordingBoxes boxes;
  platform::SetMessageBoxHost(&boxes);
  RecordingOwner owner;
  int status = 0;
  {
    const std::string companion = g_args.count("companion") != 0
                                      ? g_args["companion"]
                                      : ui::login::DefaultSteamCompanionPath();
    ui::login::LoginController controller(&owner, settings, g_args.count("steam") != 0, companion);
    GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(mainWindow), "Moonridge");
    gtk_window_move(GTK_WINDOW(mainWindow), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(mainWindow), 760, 720);
    gtk_widget_show_all(mainWindow);

    Harness harness;
    harness.controller = &controller;
    harness.opensLeft = g_args.count("opens") ? std::stoi(g_args["opens"]) : 1;
    g_idle_add(Start, &harness);
    g_timeout_add_seconds(kGuardSeconds, Guard, nullptr);
    gtk_main();
    status = g_exitStatus;
    gtk_widget_destroy(mainWindow);
  }
  platform::SetMessageBoxHost(nullptr);
  fclose(g_record);
  return status;
}
