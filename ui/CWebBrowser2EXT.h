// CWebBrowser2EXT: the news page inside the main window, a WebKitGTK view in a clipping host.
//
// The host is a child of the window's layer covering the page area and clips the view to it.
// It paints the skin's slate colour, and the view does the same until the page paints, so a
// page that fails to load leaves the dark panel: no error page is shown. Script dialogs
// (alerts, confirmations, prompts) are suppressed while the view is silent. The page is drawn
// without GPU acceleration: a news page needs none, and it draws the same on every display.
//
// Starting the web engine takes about a second of the main thread, so the view is made only
// once the window has painted its first frame (from an idle callback after the host's first
// paint); addresses navigated to before that are loaded then, in order.
//
// Ownership: the widgets belong to the parent container. User interface thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class CWebBrowser2EXT {
 public:
  // The page area in the parent's coordinates.
  CWebBrowser2EXT(GtkFixed* parent, int x, int y, int width, int height);
  ~CWebBrowser2EXT();
  CWebBrowser2EXT(const CWebBrowser2EXT&) = delete;
  CWebBrowser2EXT& operator=(const CWebBrowser2EXT&) = delete;

  void SetSilent(bool silent) { m_bSilent = silent; }
  // Runs once, when the first page other than "about:blank" has finished loading.
  void OnFirstPage(std::function<void()> handler) { m_onFirstPage = std::move(handler); }
  void Navigate(const std::string& address);

  GtkWidget* Host() const { return m_host; }
  // Null until the view has been made.
  WebKitWebView* View() const { return m_view; }

 private:
  static gboolean OnHostDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnCreateView(gpointer self);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  void CreateView();

  GtkWidget* m_host = nullptr;
  WebKitWebView* m_view = nullptr;
  const int m_nWidth;
  const int m_nHeight;
  guint m_createSource = 0;
  std::vector<std::string> m_pending;  // navigations before the view exists
  bool m_bSilent = false;
  std::function<void()> m_onFirstPage;
};

}  // namespace ui
