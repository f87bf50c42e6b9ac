#include "ui/login/CWebBrowser.h"

namespace Quill {

CWebBrowser::~CWebBrowser() {
  Destroy();
}

bool CWebBrowser::Create(GtkContainer* host, int width, int height) {
  if (m_pView != nullptr || host == nullptr) return false;
  m_rcObject = {0, 0, width, height};
  // Nothing of the login session (cookies, caches) outlives the view.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  m_pView = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(m_pView);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(m_pView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(m_pView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(m_pView, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  gtk_widget_set_size_request(GTK_WIDGET(m_pView), width, height);
  gtk_container_add(host, GTK_WIDGET(m_pView));
  gtk_widget_show(GTK_WIDGET(m_pView));
  return true;
}

bool CWebBrowser::Navigate(const std::string& url) {
  if (m_pView == nullptr) return false;
  m_strLastUrl = url;
  webkit_web_view_load_uri(m_pView, url.c_str());
  return true;
}

void CWebBrowser::Destroy() {
  if (m_pView == nullptr) return;
  g_signal_handlers_disconnect_by_data(m_pView, this);
  webkit_web_view_stop_loading(m_pView);
  // Takes the view out of its container; the last reference goes with ours.
  gtk_widget_destroy(GTK_WIDGET(m_pView));
  g_object_unref(m_pView);
  m_pView = nullptr;
  m_rcObject = {};
  m_strLastUrl.clear();
}

void CWebBrowser::OnBeforeNavigate(const std::string&, const std::vector<std::string>&, bool*) {}

void CWebBrowser::OnDocumentComplete(const std::string&) {}

gboolean CWebBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  // Popups and links into new windows are refused: this view is the only page the login
  // follows.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void CWebBrowser::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<CWebBrowser*>(self)->Report(event);
}

// "decide-policy" cannot tell a sub-frame's navigation from the main frame's, so the main
// frame's navigations are taken from the view's own load events: STARTED and REDIRECTED carry
// the address about to be requested, COMMITTED the address shown, FINISHED the loaded page.
void CWebBrowser::Report(WebKitLoadEvent event) {
  const char* uri = webkit_web_view_get_uri(m_pView);
  if (uri == nullptr) return;
  const std::string url(uri);
  if (url.size() > kMaxEventAddressBytes) return;
  bool cancel = false;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      OnBeforeNavigate(url, {}, &cancel);
      if (cancel && m_pView != nullptr) webkit_web_view_stop_loading(m_pView);
      break;
    case WEBKIT_LOAD_COMMITTED:
      OnBeforeNavigate(url, {}, &cancel);
      break;
    case WEBKIT_LOAD_FINISHED:
      OnDocumentComplete(url);
      break;
  }
}

gboolean CWebBrowser::OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) {
  return TRUE;  // handled: no alert, confirm or prompt box over the login page
}

}  // namespace Quill
