// Quill::CWebBrowser: a web view (WebKitGTK) inside a GTK container, reporting the main
// frame's navigations to virtual handlers.
//
// Events, all for the main frame of this view only, with the view's current address:
//   - OnBeforeNavigate(url, postData, cancel): a navigation starts or is redirected (by status
//     code, script or meta refresh). WebKit does not expose posted form data, so `postData` is
//     always empty; `*cancel` starts false and true stops the navigation.
//   - OnBeforeNavigate(url, {}, cancel) again when the navigation is committed (the cancel
//     flag is ignored then), and OnDocumentComplete(url) when the page finished loading.
// Sub-frame navigations never reach the handlers. New-window requests (popups, links with a
// target) are refused. Addresses longer than kMaxEventAddressBytes are not reported at all:
// a cut address could make a partial value look whole (a 70-character code cut to 64).
// Script dialogs (alert, confirm, prompt) are suppressed. Keys reach the page through GTK's
// focus handling, so no accelerator pass-through is needed.
//
// Website data is ephemeral: cookies and caches live in memory for the life of the view.
//
// Create() fails on a live control; Destroy() (also run by the destructor) removes the view
// from its container. The view is owned by its container once created; this object holds a
// reference until Destroy(). GTK main thread only; handlers run inside WebKit signals, so
// work that must not run there (starting a process, destroying the view) must be deferred.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace Quill {

class CWebBrowser {
 public:
  static constexpr size_t kMaxEventAddressBytes = 1023;

  CWebBrowser() = default;
  virtual ~CWebBrowser();
  CWebBrowser(const CWebBrowser&) = delete;
  CWebBrowser& operator=(const CWebBrowser&) = delete;

  // Adds the view to `host` with the given size and shows it. False when a view exists already.
  bool Create(GtkContainer* host, int width, int height);
  // Remembers `url` in m_strLastUrl and starts loading it. False without a view.
  bool Navigate(const std::string& url);
  void Destroy();

  bool IsCreated() const { return m_pView != nullptr; }
  const std::string& LastUrl() const { return m_strLastUrl; }

 protected:
  virtual void OnBeforeNavigate(const std::string& url, const std::vector<std::string>& postData,
                                bool* cancel);
  virtual void OnDocumentComplete(const std::string& url);

 private:
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  void Report(WebKitLoadEvent event);

  WebKitWebView* m_pView = nullptr;  // one reference held while created
  GdkRectangle m_rcObject{};
  std::string m_strLastUrl;
};

}  // namespace Quill
