// The main window's buttons: start (the login), file check (the repair), settings, community
// page and close, and the game start they lead to.
#include "app/CUpgradeClientApp.h"
#include "app/CommunityPage.h"
#include "app/GameStart.h"
#include "app/LauncherMod.h"
#include "patch/InstalledRelease.h"
#include "ui/CUpgradeClientDlg.h"
#include "ui/MainWindowLayout.h"

namespace ui {

void CUpgradeClientDlg::OnOK() {
  if (m_bEnded) return;
  if (!m_login) {
    // The login addresses were read with "LauncherMod.ini" when the session's engine was made.
    m_login = std::make_unique<login::LoginController>(this, app::LauncherMod(),
                                                       app::CUpgradeClientApp::m_SteamMode.load());
  }
  // The page area on the screen: the login window stands on its lower left corner.
  int originX = 0, originY = 0;
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Window()))) {
    gdk_window_get_origin(window, &originX, &originY);
  }
  const GdkRectangle pageArea{originX + layout::kPageLeft, originY + layout::kPageTop,
                              layout::kPageRight - layout::kPageLeft,
                              layout::kPageBottom - layout::kPageTop};
  m_login->Open(pageArea);
  EnableButton(patch::PatchButton::kStart, false);
  EnableButton(patch::PatchButton::kFileCheck, false);
  EnableButton(patch::PatchButton::kCommunity, false);
}

void CUpgradeClientDlg::OnBnClickedCheck() {
  if (m_bEnded || m_session.Stopping()) return;
  EnableButton(patch::PatchButton::kFileCheck, false);
  EnableButton(patch::PatchButton::kStart, false);
  for (CSkinProgress* bar : {m_progressFile.get(), m_progressTotal.get()}) {
    bar->SetPos(bar->m_nLower);
  }
  // A close during the stop's wait ends the launcher instead of the repair.
  m_session.Stop();
  if (m_bCloseDeferred) {
    EndDialog();
    return;
  }
  m_bStatusActiveShared = true;
  m_status.SetActive(true);
  m_session.FileCheck();
}

void CUpgradeClientDlg::OnBnClickedOption() {
  if (m_bEnded || m_optionDlg.IsOpen()) return;
  // Disabled until the menu, or the settings dialog opened from it, closes.
  m_pBtnOption->Disable();
  m_optionDlg.Open(Window());
}

void CUpgradeClientDlg::OnOptionClosed() {
  if (m_pBtnOption) m_pBtnOption->Enable();
}

void CUpgradeClientDlg::OnBnClickedSocial() {
  if (m_bEnded || m_pBtnSocial->IsDisabled()) return;
  OpenCommunityPage();
}

void CUpgradeClientDlg::OnBnClickedClose() {
  if (m_pBrowser) m_pBrowser->Navigate("about:blank");
  EndDialog();
}

void CUpgradeClientDlg::StartGameWithLogin(const std::string& account,
                                           const std::string& password) {
  m_strAccount = account;
  m_strPassword = password;
  StartGame();
}

void CUpgradeClientDlg::StartGame() {
  app::GameStartRequest request;
  request.account = m_strAccount;
  request.password = m_strPassword;
  request.socialLogin = m_bSocialLogin.load();
  request.communityUrl = m_pages.communityUrl;
  request.proveGame = patch::InstalledRelease::ProveDeployedGame;
  const app::GameStartResult started = app::StartGame(request);
  if (started.outcome == app::GameStartOutcome::kAlreadyStarted) return;
  if (started.outcome == app::GameStartOutcome::kGameNotStarted) {
    m_boxHost->Show({started.problem, "Game start", platform::MessageButtons::kOk,
                     platform::MessageIcon::kError, platform::MessageAnswer::kOk});
  }
  Quit();
}

void CUpgradeClientDlg::OpenCommunityPage() {
  app::OpenCommunityPage(m_pages.communityUrl);
}

}  // namespace ui
