// CWebBrowser2EXT: the news page inside the main window, a WebKitGTK view in a clipping host.
//
// The host is a child of the window's layer covering the page area and clips the view to it.
// The view paints the skin's slate colour until the page does, so a page that fails to load
// leaves the dark panel: no error page is shown. Script dialogs (alerts, confirmations,
// prompts) are suppressed while the view is silent. The page is drawn without GPU
// acceleration: a news page needs none, and it draws the same on every display, virtual or not.
//
// Ownership: the widgets belong to the parent container. User interface thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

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
  WebKitWebView* View() const { return m_view; }

 private:
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);

  GtkWidget* m_host = nullptr;
  WebKitWebView* m_view = nullptr;
  bool m_bSilent = false;
  std::function<void()> m_onFirstPage;
};

}  // namespace ui
