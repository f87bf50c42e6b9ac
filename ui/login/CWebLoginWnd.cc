#include "ui/login/CWebLoginWnd.h"

#include <utility>

namespace ui::login {
namespace {

// The window manager's close request is refused. (Our own function, not gtk_true: the launcher
// binds GTK lazily, and a GTK function's address would have to be resolved when it loads.)
gboolean RefuseClose(GtkWidget*, GdkEvent*, gpointer) {
  return TRUE;
}

}  // namespace

CWebLoginWnd::CWebLoginWnd(std::string url, int left, int top, LoginOwner* owner,
                           const SteamCompanion* steam, SocialConnectSettings social)
    : m_strUrl(std::move(url)),
      m_rcWindow{left, top, kWidth, kHeight},
      m_browser(owner, steam, std::move(social)) {}

CWebLoginWnd::~CWebLoginWnd() {
  if (m_uCreateTimer != 0) g_source_remove(m_uCreateTimer);
  m_browser.Destroy();
  if (m_pWindow != nullptr) gtk_widget_destroy(m_pWindow);
}

void CWebLoginWnd::Open() {
  if (m_uCreateTimer != 0 || m_pWindow != nullptr) return;
  m_uCreateTimer = g_timeout_add(kCreateDelayMs, CreateWindowTimeout, this);
}

gboolean CWebLoginWnd::CreateWindowTimeout(gpointer self) {
  auto* window = static_cast<CWebLoginWnd*>(self);
  window->m_uCreateTimer = 0;
  window->CreateWindow();
  return G_SOURCE_REMOVE;
}

void CWebLoginWnd::CreateWindow() {
  m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(m_pWindow);
  // The title is also the name assistive software reads for the window.
  gtk_window_set_title(window, kTitle);
  // No close box: the login ends with the game start or with the launcher.
  gtk_window_set_deletable(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, kWidth, kHeight);
  gtk_window_move(window, m_rcWindow.x, m_rcWindow.y);
  g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(RefuseClose), nullptr);
  g_signal_connect(m_pWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  if (m_browser.Create(GTK_CONTAINER(m_pWindow), kWidth, kHeight)) m_browser.Navigate(m_strUrl);
  gtk_widget_show_all(m_pWindow);
}

gboolean CWebLoginWnd::OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
  const GdkRectangle& rc = static_cast<CWebLoginWnd*>(self)->m_rcWindow;
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  if (x != rc.x || y != rc.y) gtk_window_move(GTK_WINDOW(widget), rc.x, rc.y);
  if (event->width != rc.width || event->height != rc.height) {
    gtk_window_resize(GTK_WINDOW(widget), rc.width, rc.height);
  }
  return FALSE;
}

}  // namespace ui::login
