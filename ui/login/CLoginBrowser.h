// The login window's browser: watches the login page's addresses (LoginDecision.h) and acts
// on them.
//
// A code: m_strAccount = the code, m_strPassword = m_strLoginType ("Oauth2", or "Steam" after
// the social-connect step), then the owner's StartGameWithLogin from an idle callback, never
// inside a WebKit signal, and only once per browser however often the address arrives.
// A social-connect address: from an idle callback, the Steam identity from the companion
// library (ids 0 and ticket failure -1 when it is not loaded); a ticket failure shows
// "fail to get steam ticket (%d)!!", an address over the limit is refused with an error report
// line; otherwise m_strLoginType = "Steam" and the browser goes to the social-connect address.
// The same social-connect address arriving again (it is reported several times per load) is
// not acted on again. Navigations are never cancelled.
//
// `owner` and `steam` must outlive the browser. GTK main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/login/CWebBrowser.h"
#include "ui/login/LoginOwner.h"
#include "ui/login/SteamCompanion.h"

namespace ui::login {

// The configured addresses of the Steam social-connect step.
struct SocialConnectSettings {
  std::string loginApi3;
  std::string clientId;
  std::string redirectUri;
};

class CLoginBrowser : public Quill::CWebBrowser {
 public:
  CLoginBrowser(LoginOwner* owner, const SteamCompanion* steam, SocialConnectSettings social);
  ~CLoginBrowser() override;

 protected:
  void OnBeforeNavigate(const std::string& url, const std::vector<std::string>& postData,
                        bool* cancel) override;

 private:
  static gboolean StartGameIdle(gpointer self);
  static gboolean SocialConnectIdle(gpointer self);
  void SocialConnect();

  LoginOwner* m_pOwner;
  const SteamCompanion* m_pSteam;
  SocialConnectSettings m_social;
  std::string m_strLoginType = "Oauth2";
  std::string m_strAccount;
  std::string m_strPassword;
  bool m_bStartScheduled = false;
  std::string m_strSocialUrl;  // the address that triggered the latest social-connect step
  guint m_uStartIdle = 0;
  guint m_uSocialIdle = 0;
};

}  // namespace ui::login
