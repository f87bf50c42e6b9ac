/*
 * Turns the addresses the web view reports into login actions. OnBeforeNavigate passes each one to
 * DecideLogin, records what the resulting step needs and queues an idle callback, which does the
 * work once WebKit's signal has returned. A social-connect step fetches the Steam identity and
 * sends this same view to a new address; the load events of that page come back through
 * OnBeforeNavigate and can then yield the code that starts the game.
 */
#include "ui/login/CLoginBrowser.h"

#include <utility>

#include "report/ErrorReport.h"
#include "ui/login/LoginAddress.h"
#include "ui/login/LoginDecision.h"
#include "ui/login/LoginMessages.h"

namespace ui::login {

CLoginBrowser::CLoginBrowser(LoginOwner* owner, const SteamCompanion* steam,
                             SocialConnectSettings social)
    : m_pOwner(owner), m_pSteam(steam), m_social(std::move(social)) {}

CLoginBrowser::~CLoginBrowser() {
  // The view goes first, so no event reaches this half-destroyed object.
  Destroy();
  if (m_uStartIdle != 0) g_source_remove(m_uStartIdle);
  if (m_uSocialIdle != 0) g_source_remove(m_uSocialIdle);
}

void CLoginBrowser::OnBeforeNavigate(const std::string& url, const std::vector<std::string>&,
                                     bool* cancel) {
  *cancel = false;
  const LoginStep step = DecideLogin(url);
  if (step.kind == LoginStepKind::kStartGame && !m_bStartScheduled) {
    m_bStartScheduled = true;
    m_strAccount = step.code;
    m_strPassword = m_strLoginType;
    // The game start may end the launcher and destroy this window: not inside WebKit's signal.
    m_uStartIdle = g_idle_add(StartGameIdle, this);
  } else if (step.kind == LoginStepKind::kSocialConnect && m_uSocialIdle == 0 &&
             url != m_strSocialUrl) {
    m_strSocialUrl = url;
    m_uSocialIdle = g_idle_add(SocialConnectIdle, this);
  }
}

gboolean CLoginBrowser::StartGameIdle(gpointer data) {
  auto* self = static_cast<CLoginBrowser*>(data);
  // Cleared before the owner is called: it may destroy this browser, and the destructor would
  // otherwise remove the source that is being dispatched.
  self->m_uStartIdle = 0;
  // Copies: the owner may destroy this browser while it starts the game.
  const std::string account = self->m_strAccount;
  const std::string password = self->m_strPassword;
  self->m_pOwner->StartGameWithLogin(account, password);
  return G_SOURCE_REMOVE;
}

gboolean CLoginBrowser::SocialConnectIdle(gpointer data) {
  auto* self = static_cast<CLoginBrowser*>(data);
  self->m_uSocialIdle = 0;
  self->SocialConnect();
  return G_SOURCE_REMOVE;
}

void CLoginBrowser::SocialConnect() {
  SteamIdentity identity;
  const int32_t result =
      m_pSteam != nullptr ? m_pSteam->Identity(&identity) : SteamCompanion::kTicketMissingExport;
  if (result != 0) {
    ShowTicketFailure(result);
    return;
  }
  const std::optional<std::string> address = BuildSocialConnectAddress(
      m_social.loginApi3, m_social.clientId, m_social.redirectUri, identity);
  if (!address) {
    report::WriteReport(kAddressTooLongReport);
    return;
  }
  // Set before navigating, because OnBeforeNavigate copies the login type into m_strPassword when
  // a code arrives. The early returns above leave the type as it was.
  m_strLoginType = "Steam";
  Navigate(*address);
}

}  // namespace ui::login
