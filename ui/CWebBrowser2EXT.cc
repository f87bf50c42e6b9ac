/*
 * Shows web pages in a panel and puts off creating the web view until that panel has been drawn.
 * The constructor builds only the host; its first draw queues an idle callback, which makes the
 * view and loads the addresses Navigate stored in the meantime. After that Navigate loads
 * directly, and the view's signals handle script dialogs, failed loads and the one-time first-page
 * handler.
 */
#include "ui/CWebBrowser2EXT.h"

#include <string_view>

namespace ui {
namespace {

// The skin's news panel, #1a2029.
constexpr GdkRGBA kPanelColour{0x1a / 255.0, 0x20 / 255.0, 0x29 / 255.0, 1.0};

}  // namespace

CWebBrowser2EXT::CWebBrowser2EXT(GtkFixed* parent, int x, int y, int width, int height)
    : m_nWidth(width), m_nHeight(height) {
  // A layout has a window of its own, so it clips what lies outside it.
  m_host = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_size_request(m_host, width, height);
  gtk_widget_set_name(m_host, "news-page");
  g_signal_connect(m_host, "draw", G_CALLBACK(OnHostDraw), this);
  gtk_fixed_put(parent, m_host, x, y);
  gtk_widget_show(m_host);
}

CWebBrowser2EXT::~CWebBrowser2EXT() {
  // The idle source and the signal handlers carry a raw pointer to this object, so they are taken
  // back before it goes. A non-zero id means the callback is still queued.
  if (m_createSource != 0) g_source_remove(m_createSource);
  g_signal_handlers_disconnect_by_data(m_host, this);
  if (m_view != nullptr) g_signal_handlers_disconnect_by_data(m_view, this);
}

void CWebBrowser2EXT::Navigate(const std::string& address) {
  if (m_view == nullptr) {
    m_pending.push_back(address);
    return;
  }
  webkit_web_view_load_uri(m_view, address.c_str());
}

gboolean CWebBrowser2EXT::OnHostDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* browser = static_cast<CWebBrowser2EXT*>(self);
  gdk_cairo_set_source_rgba(cr, &kPanelColour);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  cairo_fill(cr);
  // The host may be drawn again before the idle callback runs; the stored id keeps a second one
  // from being queued.
  if (browser->m_view == nullptr && browser->m_createSource == 0) {
    browser->m_createSource = g_idle_add(OnCreateView, browser);
  }
  // FALSE lets GTK go on and draw the view, the host's child, over the fill.
  return FALSE;
}

gboolean CWebBrowser2EXT::OnCreateView(gpointer self) {
  auto* browser = static_cast<CWebBrowser2EXT*>(self);
  // Cleared first: the source ends with this call, and the destructor must not remove an id that
  // is no longer valid.
  browser->m_createSource = 0;
  browser->CreateView();
  return G_SOURCE_REMOVE;
}

void CWebBrowser2EXT::CreateView() {
  if (m_view != nullptr) return;
  m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_set_background_color(m_view, &kPanelColour);
  gtk_widget_set_size_request(GTK_WIDGET(m_view), m_nWidth, m_nHeight);
  g_signal_connect(m_view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  gtk_layout_put(GTK_LAYOUT(m_host), GTK_WIDGET(m_view), 0, 0);
  gtk_widget_show(GTK_WIDGET(m_view));
  // Loaded only after the signals are connected, so the handlers see these loads too. A later
  // address replaces an earlier one still loading.
  for (const std::string& address : m_pending) webkit_web_view_load_uri(m_view, address.c_str());
  m_pending.clear();
}

gboolean CWebBrowser2EXT::OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) {
  // TRUE tells WebKit the dialog has been dealt with, so it shows none of its own.
  return static_cast<CWebBrowser2EXT*>(self)->m_bSilent ? TRUE : FALSE;
}

void CWebBrowser2EXT::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<CWebBrowser2EXT*>(self);
  if (event != WEBKIT_LOAD_FINISHED || !browser->m_onFirstPage) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::string_view(uri) == "about:blank") return;
  // Moved out and cleared before the call, so the handler runs once even if it starts another
  // load, and may itself set a new handler.
  std::function<void()> handler = std::move(browser->m_onFirstPage);
  browser->m_onFirstPage = nullptr;
  handler();
}

gboolean CWebBrowser2EXT::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
  return TRUE;  // no error page: the dark panel stays
}

}  // namespace ui
