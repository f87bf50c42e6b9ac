/*
 * Turns a press of the start button into a login window. The address comes either straight from
 * the settings or, in Steam mode, from a chain of companion load, identity and address building,
 * where the first failure ends the attempt without a window. The window borrows the owner and the
 * companion, so both must outlive it.
 */
#include "ui/login/LoginController.h"

#include <optional>
#include <utility>

#include "report/ErrorReport.h"
#include "ui/login/LoginAddress.h"
#include "ui/login/LoginMessages.h"

namespace ui::login {

LoginController::LoginController(LoginOwner* owner, const app::LauncherModSettings& settings,
                                 bool steamMode, std::string steamCompanionPath)
    : m_pOwner(owner),
      m_settings(settings),
      m_bSteamMode(steamMode),
      m_strSteamCompanionPath(std::move(steamCompanionPath)) {}

LoginController::~LoginController() {
  // The window holds a pointer to m_steam, so it goes while the library is still loaded.
  m_pLoginWeb.reset();
}

bool LoginController::Open(const GdkRectangle& pageAreaOnScreen) {
  if (m_pLoginWeb) return true;
  const int left = pageAreaOnScreen.x;
  // Aligns the window's bottom with the page area's: y 100 and height 700 give 100 + 700 - 580 =
  // 220.
  const int top = pageAreaOnScreen.y + pageAreaOnScreen.height - CWebLoginWnd::kHeight;
  const std::optional<std::string> address =
      m_bSteamMode ? SteamLoginAddress() : m_settings.webLogin;
  if (address) {
    m_pLoginWeb = std::make_unique<CWebLoginWnd>(
        *address, left, top, m_pOwner, &m_steam,
        SocialConnectSettings{m_settings.steamLoginApi3, m_settings.steamClientId,
                              m_settings.steamRedirectUri});
    m_pLoginWeb->Open();
  }
  report::WriteReport(m_pLoginWeb ? kCreateWebSuccessReport : kCreateWebFailedReport);
  return m_pLoginWeb != nullptr;
}

std::optional<std::string> LoginController::SteamLoginAddress() {
  if (!m_steam.Load(m_strSteamCompanionPath)) {
    ShowSteamNotRunning();
    return std::nullopt;
  }
  SteamIdentity identity;
  const int32_t result = m_steam.Identity(&identity);
  if (result != 0) {
    ShowTicketFailure(result);
    return std::nullopt;
  }
  std::optional<std::string> address = BuildSteamLoginAddress(m_settings.steamLoginApi2, identity);
  // This failure shows no box; the report line is its only trace.
  if (!address) report::WriteReport(kAddressTooLongReport);
  return address;
}

}  // namespace ui::login
