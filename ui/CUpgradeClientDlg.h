// CUpgradeClientDlg: the launcher's main window. A skinned 1154 x 711 window with the news
// page, the status line, two progress bars and five image buttons (start, file check, settings,
// community, close); it runs patch sessions through its SessionDriver and shows what they post.
//
// Life: the constructor deletes ".\\shaders"; DoModal runs OnInitDialog (the command line, the
// report mode, the layout, the page, the session) and then the window until it closes, and
// returns the exit code 0. Quit, the close button and the system close (Escape, Alt+F4) stop
// and destroy the session first. "-g" and a "sociallogin" address start the game at once,
// before the window is shown, and end the launcher.
//
// The session's worker reaches the window only through the PatchHost operations: posted
// notifications are drained on the main loop by a timer that runs 16 ms after the first post
// that finds nothing pending (one wake-up per frame, not one per post); button and flag changes
// made by the worker are applied by the same drain after the notifications posted before them,
// so the completion's status text is shown before the line turns inactive. Message boxes the
// worker asks for are GTK dialogs modal to the window (ui/GtkMessageBoxHost.h).
//
// The start button opens the login window (ui/login/LoginController.h); its code starts the
// game through StartGameWithLogin.
//
// Source split: CUpgradeClientDlg.cc (life cycle, layout, keys), UpgradeClientHost.cc (the
// PatchHost side, notifications, status line), UpgradeClientButtons.cc (buttons, login, file
// check, game start, community page).
//
// Thread-safety: construction, DoModal and every handler on the user interface thread; the
// PatchHost operations from any thread.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/BannerIni.h"
#include "app/CSelectIDCDlg.h"
#include "app/ConnectServers.h"
#include "patch/PatchHost.h"
#include "patch/PatchNotificationQueue.h"
#include "patch/SessionDriver.h"
#include "ui/CImgBtn.h"
#include "ui/CSkinDlg.h"
#include "ui/CSkinProgress.h"
#include "ui/CWebBrowser2EXT.h"
#include "ui/GtkMessageBoxHost.h"
#include "ui/StatusFigures.h"
#include "ui/StatusLine.h"
#include "ui/login/LoginController.h"
#include "ui/login/LoginOwner.h"
#include "ui/settings/COptionDlg.h"

namespace ui {

class CUpgradeClientDlg : public CSkinDlg, public patch::PatchHost, public login::LoginOwner {
 public:
  // `commandLine`: the whole command line as one text, program first. `pack`: the process's
  // pack controller, which outlives the window.
  CUpgradeClientDlg(std::string commandLine, pack::PackCtrl& pack);
  ~CUpgradeClientDlg() override;

  // Initialises and runs the window until it ends; returns the process's exit code.
  int DoModal();

  // PatchHost: any thread.
  void Post(patch::PatchNotification notification) override;
  uint64_t FileBarRange() const override { return m_fileBarRange.load(); }
  bool HasStartButton() const override { return true; }
  void EnableButton(patch::PatchButton button, bool enable) override;
  bool WindowFlag(patch::PatchWindowFlag flag) const override;
  void SetWindowFlag(patch::PatchWindowFlag flag, bool value) override;
  void RedrawStatus() override;
  platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;

  // LoginOwner: the login page gave its code; main loop.
  void StartGameWithLogin(const std::string& account, const std::string& password) override;

 private:
  // Life cycle (CUpgradeClientDlg.cc).
  bool OnInitDialog();
  void ParseCommandLine();
  void LayOutSkinAndControls();
  void CreateNewsPage();
  void StartNewSession();
  void EndDialog();
  void Quit();
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);

  // The session's side (UpgradeClientHost.cc).
  void ScheduleDrain();
  static gboolean OnDrainTimer(gpointer self);
  void Drain();
  void OnPatchProgress(uint32_t bar, int64_t position);
  void OnPatchRange(uint32_t bar, int64_t upper);
  void OnPatchStatus(uint32_t colour, const std::u16string& text);
  void DrawStatus(uint32_t colour);
  // The figures after the status text, the text fitted to the room they leave.
  void ShowStatusFigures();
  // What assistive software reads of the status line: the text and the figures.
  void NameStatus();
  void ApplyButtonStates();
  void PaintOver(cairo_t* cr) override;
  bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }
  // Milliseconds since 1970, for the start-up timing lines of the error report (the window
  // benchmark compares them with the moment it started the launcher).
  static int64_t WallClockMs() { return g_get_real_time() / 1000; }
  CSkinProgress* Bar(uint32_t bar);

  // Buttons (UpgradeClientButtons.cc).
  void OnOK();
  void OnBnClickedCheck();
  void OnBnClickedOption();
  void OnOptionClosed();
  void OnBnClickedSocial();
  void OnBnClickedClose();
  void StartGame();
  void OpenCommunityPage();
  static patch::SessionSettings WindowSessionSettings();

  const std::string m_commandLine;
  const std::thread::id m_uiThread;
  std::unique_ptr<GtkMessageBoxHost> m_boxHost;
  GMainLoop* m_loop = nullptr;
  int m_exitCode = 0;
  bool m_bEnded = false;          // EndDialog or Quit ran: nothing more happens
  bool m_bCloseDeferred = false;  // a close arrived while a stopping session was waited for
  bool m_bFirstFrameReported = false;

  std::unique_ptr<CImgBtn> m_pBtnStart, m_pBtnCheck, m_pBtnOption, m_pBtnSocial, m_pBtnClose;
  std::unique_ptr<CSkinProgress> m_progressFile, m_progressTotal;
  std::unique_ptr<CWebBrowser2EXT> m_pBrowser;
  std::unique_ptr<login::LoginController> m_login;  // m_pLoginWeb and the Steam library
  // The options menu and the settings dialogs; declared after the buttons, so it goes first.
  options::COptionDlg m_optionDlg{[this] { OnOptionClosed(); }};
  GtkWidget* m_statusLabel = nullptr;
  GtkWidget* m_figuresLabel = nullptr;  // right-aligned in the status line; never cut
  StatusLine m_status;
  StatusFigures m_statusFigures;

  std::string m_strAccount, m_strPassword, m_strLaunchType;
  std::atomic<bool> m_bSocialLogin{false}, m_bSessionRunning{false};
  // The session's view of the status line's state; the drawn state is in m_status.
  std::atomic<bool> m_bStatusActiveShared{true};
  // The first session's checks, from the command line.
  bool m_bFullCheck = false, m_bQuickCheck = false, m_bPackCheck = false;
  bool m_bStartGameAtOnce = false;
  app::CSelectIDCDlg m_selectIdc;
  std::u16string m_szLocate;
  app::ConnectServers m_serverList;
  app::PageAddresses m_pages;  // m_szPageUrl, m_szSteamPageUrl, m_szCommunityUrl

  patch::PatchNotificationQueue m_queue;
  std::atomic<bool> m_drainScheduled{false};
  std::atomic<guint> m_drainSource{0};
  std::atomic<bool> m_redrawRequested{false};
  std::atomic<uint64_t> m_fileBarRange{100};
  // Wanted states of start, file check and community, applied on the main loop.
  std::array<std::atomic<bool>, 3> m_buttonWanted{};
  std::vector<patch::PatchNotification> m_drained;  // UI thread only
  // Last: its session posts into the members above until it ends.
  patch::SessionDriver m_session;
};

}  // namespace ui
