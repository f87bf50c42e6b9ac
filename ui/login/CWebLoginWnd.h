// The login window: a second top-level window of kWidth x kHeight at a fixed screen
// rectangle, titled kTitle (also its accessible name), without a close box, holding the login
// browser (CLoginBrowser).
//
// Open() waits kCreateDelayMs on the main loop, then creates the window at its rectangle,
// creates the browser in it, navigates to the address and shows the window (an empty window
// when the browser cannot be created). The window is kept at its rectangle: a move or resize
// is undone. A close request (window manager, Alt+F4) is refused: the owner closes the login
// by destroying this object, which removes the window, the browser and a pending creation.
//
// `owner` and `steam` must outlive this object. GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "ui/login/CLoginBrowser.h"

namespace ui::login {

class CWebLoginWnd {
 public:
  static constexpr int kWidth = 650;
  static constexpr int kHeight = 580;
  static constexpr guint kCreateDelayMs = 300;
  static constexpr char kTitle[] = "Moonridge login";

  // `left`, `top`: the window's screen position.
  CWebLoginWnd(std::string url, int left, int top, LoginOwner* owner, const SteamCompanion* steam,
               SocialConnectSettings social);
  ~CWebLoginWnd();
  CWebLoginWnd(const CWebLoginWnd&) = delete;
  CWebLoginWnd& operator=(const CWebLoginWnd&) = delete;

  // Schedules the creation; once only.
  void Open();

  // The window once created, else null.
  GtkWindow* Window() const { return m_pWindow == nullptr ? nullptr : GTK_WINDOW(m_pWindow); }
  const GdkRectangle& Rect() const { return m_rcWindow; }

 private:
  static gboolean CreateWindowTimeout(gpointer self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  void CreateWindow();

  std::string m_strUrl;
  GdkRectangle m_rcWindow;
  CLoginBrowser m_browser;
  GtkWidget* m_pWindow = nullptr;  // a top-level window, destroyed by the destructor
  guint m_uCreateTimer = 0;
};

}  // namespace ui::login
