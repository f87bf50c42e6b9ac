#include "ui/CUpgradeClientDlg.h"

#include <gdk/gdkkeysyms.h>

#include "app/CUpgradeClientApp.h"
#include "app/CheckSwitches.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "report/ErrorReport.h"
#include "report/LaunchReport.h"
#include "ui/MainWindowLayout.h"
#include "ui/SkinPicture.h"

namespace ui {
namespace {

constexpr char kWindowTitle[] = "Moonridge";

// Buttons and bars carry no text of the string table; these are their accessible names.
constexpr char kStartName[] = "Play";
constexpr char kCheckName[] = "File check";
constexpr char kOptionName[] = "Settings";
constexpr char kSocialName[] = "Community";
constexpr char kCloseName[] = "Close";

// Theme buttons and bars have minimum sizes and paddings of their own; the skin's have none.
constexpr char kSkinCss[] =
    "button.skin { min-width: 0; min-height: 0; padding: 0; margin: 0; border: none;"
    " background: none; box-shadow: none; outline: none; }"
    "progressbar.skin, progressbar.skin trough, progressbar.skin progress"
    " { min-width: 0; min-height: 0; padding: 0; margin: 0; border: none; }"
    "label.status { font-family: Arial, 'Liberation Sans', sans-serif; font-size: 9pt; }";

// The rules reach only widgets that carry the skin or status class. The screen keeps its own
// reference to the provider, so the local pointer may go at the end.
void InstallSkinCss() {
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kSkinCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GObjectPtr<GdkPixbuf> LoadIcon(uint32_t id) {
  SurfacePtr picture = LoadSkinPicture(id, 1);
  if (!picture) return nullptr;
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_surface(
      picture.get(), 0, 0, PictureWidth(picture.get()), PictureHeight(picture.get())));
}

}  // namespace

CUpgradeClientDlg::CUpgradeClientDlg(std::string commandLine, pack::PackCtrl& pack)
    : CSkinDlg(layout::kWindowWidth, layout::kWindowHeight),
      m_commandLine(std::move(commandLine)),
      m_uiThread(std::this_thread::get_id()),
      m_pages(app::DefaultPageAddresses()),
      m_session(*this, pack, WindowSessionSettings()) {
  core::FileMgr().DirScan(u".\\shaders", core::FileMgr::kDeleteTree);
  m_boxHost = std::make_unique<GtkMessageBoxHost>(Window());
  g_signal_connect(Window(), "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(Window(), "delete-event", G_CALLBACK(OnDeleteEvent), this);
}

CUpgradeClientDlg::~CUpgradeClientDlg() {
  m_session.Close();
  if (const guint source = m_drainSource.exchange(0); source != 0) g_source_remove(source);
  g_signal_handlers_disconnect_by_data(Window(), this);
  m_boxHost.reset();
}

int CUpgradeClientDlg::DoModal() {
  if (!OnInitDialog() || m_bEnded) return m_exitCode;
  gtk_widget_show_all(GTK_WIDGET(Window()));
  // Showing focuses the first control in reading order, the close button, and Enter would then
  // close the launcher. Nothing is focused until the player presses Tab or clicks.
  gtk_window_set_focus(Window(), nullptr);
  gtk_window_set_focus_visible(Window(), FALSE);
  m_loop = g_main_loop_new(nullptr, FALSE);
  // EndDialog cannot quit a loop that does not run yet, since g_main_loop_run would start it
  // regardless; the flag is tested instead.
  if (!m_bEnded) g_main_loop_run(m_loop);
  g_main_loop_unref(m_loop);
  m_loop = nullptr;
  return m_exitCode;
}

bool CUpgradeClientDlg::OnInitDialog() {
  gtk_window_set_title(Window(), kWindowTitle);
  m_selectIdc.ReadIdc();
  m_serverList.LoadServerList();
  m_szLocate = report::LoadLocate();
  ParseCommandLine();
  if (m_bEnded) return true;
  // A run with a launch type only sends the log entry and ends; it needs the locate value loaded
  // above.
  if (!m_strLaunchType.empty()) {
    report::SendLaunchLog(core::ToWide(m_strLaunchType), m_szLocate);
    Quit();
    return true;
  }
  LayOutSkinAndControls();
  CreateNewsPage();
  StartNewSession();
  return true;
}

void CUpgradeClientDlg::ParseCommandLine() {
  const app::CheckSwitches switches = app::ParseCheckSwitches(m_commandLine);
  m_strAccount = switches.account;
  m_strPassword = switches.password;
  m_strLaunchType = switches.launchType;
  // These two switches can only turn their flags on; the full and quick flags below follow the
  // command line both ways.
  if (switches.socialLogin) m_bSocialLogin = true;
  if (switches.packCheck) m_bPackCheck = true;
  m_bFullCheck = switches.fullCheck;
  m_bQuickCheck = switches.quickCheck;
  // Last, so that the account and the other switches are stored before StartGame runs.
  if (switches.startGame) StartGame();
}

void CUpgradeClientDlg::LayOutSkinAndControls() {
  InstallSkinCss();
  if (GObjectPtr<GdkPixbuf> icon = LoadIcon(layout::kIconPicture)) {
    gtk_window_set_icon(Window(), icon.get());
  }
  gtk_window_move(Window(), 0, 0);
  m_bDragMove = true;
  const int scale = Scale();
  // The mode first: the skin is then scaled to the window once, when it is set.
  SetDrawMode(kDrawStretched);
  SetSkin(LoadSkinPicture(layout::kSkinPicture, scale));
  ApplyColorKey();

  GtkFixed* layer = Layer();
  // The page's host first: the close button overlaps its corner and must lie above it, drawn
  // and clicked. (The page is loaded later, once the addresses are read.)
  m_pBrowser = std::make_unique<CWebBrowser2EXT>(layer, layout::kPageLeft, layout::kPageTop,
                                                 layout::kPageRight - layout::kPageLeft,
                                                 layout::kPageBottom - layout::kPageTop);
  m_pBtnClose = CImgBtn::CreateFromControl(layer, layout::kClose.x, layout::kClose.y,
                                           layout::kClosePicture, kCloseName, scale);
  m_pBtnOption = CImgBtn::CreateFromControl(layer, layout::kOption.x, layout::kOption.y,
                                            layout::kOptionPicture, kOptionName, scale);
  m_pBtnStart = CImgBtn::CreateFromControl(layer, layout::kStart.x, layout::kStart.y,
                                           layout::kStartPicture, kStartName, scale);
  m_pBtnCheck = CImgBtn::CreateFromControl(layer, layout::kCheck.x, layout::kCheck.y,
                                           layout::kCheckPicture, kCheckName, scale);
  m_pBtnSocial = CImgBtn::CreateFromControl(layer, layout::kSocial.x, layout::kSocial.y,
                                            layout::kSocialPicture, kSocialName, scale);
  for (CImgBtn* button : {m_pBtnClose.get(), m_pBtnOption.get(), m_pBtnStart.get(),
                          m_pBtnCheck.get(), m_pBtnSocial.get()}) {
    gtk_style_context_add_class(gtk_widget_get_style_context(button->Widget()), "skin");
  }
  m_pBtnStart->OnClicked([this] { OnOK(); });
  m_pBtnCheck->OnClicked([this] { OnBnClickedCheck(); });
  m_pBtnOption->OnClicked([this] { OnBnClickedOption(); });
  m_pBtnSocial->OnClicked([this] { OnBnClickedSocial(); });
  m_pBtnClose->OnClicked([this] { OnBnClickedClose(); });
  EnableButton(patch::PatchButton::kStart, false);
  EnableButton(patch::PatchButton::kFileCheck, true);
  EnableButton(patch::PatchButton::kCommunity, false);

  m_progressFile =
      std::make_unique<CSkinProgress>(layer, layout::kFileBar.x, layout::kFileBar.y,
                                      layout::kBarWidth, layout::kBarHeight, "File progress");
  m_progressTotal =
      std::make_unique<CSkinProgress>(layer, layout::kTotalBar.x, layout::kTotalBar.y,
                                      layout::kBarWidth, layout::kBarHeight, "Overall progress");
  m_progressFile->SetImages(LoadSkinPicture(layout::kFileFillPicture, scale),
                            LoadSkinPicture(layout::kTrackPicture, scale));
  m_progressTotal->SetImages(LoadSkinPicture(layout::kTotalFillPicture, scale),
                             LoadSkinPicture(layout::kTrackPicture, scale));

  // The status text; its backdrop is painted with the skin (PaintOver).
  m_statusLabel = gtk_label_new("");
  gtk_widget_set_name(m_statusLabel, "status");
  gtk_style_context_add_class(gtk_widget_get_style_context(m_statusLabel), "status");
  gtk_label_set_xalign(GTK_LABEL(m_statusLabel), 0);
  gtk_label_set_ellipsize(GTK_LABEL(m_statusLabel), PANGO_ELLIPSIZE_END);
  gtk_widget_set_size_request(m_statusLabel, layout::kStatusRight - layout::kStatusTextLeft,
                              layout::kStatusBottom - layout::kStatusTop);
  AtkObject* accessible = gtk_widget_get_accessible(m_statusLabel);
  atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  gtk_fixed_put(layer, m_statusLabel, layout::kStatusTextLeft, layout::kStatusTop);
  // The figures of an update in progress after the text; the text's end gives way to them.
  m_figuresLabel = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(m_figuresLabel), "status");
  gtk_label_set_xalign(GTK_LABEL(m_figuresLabel), 1);
  gtk_widget_set_size_request(m_figuresLabel, -1, layout::kStatusBottom - layout::kStatusTop);
  gtk_widget_set_no_show_all(m_figuresLabel, TRUE);
  gtk_fixed_put(layer, m_figuresLabel, layout::kStatusRight, layout::kStatusTop);
}

void CUpgradeClientDlg::CreateNewsPage() {
  // Needs the selection that ReadIdc loaded in OnInitDialog; the calls below need the browser made
  // by LayOutSkinAndControls.
  app::LoadBannerIni(app::BannerIniPath(m_selectIdc.m_nSelect), &m_pages);
  m_pBrowser->SetSilent(true);
  m_pBrowser->OnFirstPage(
      [] { report::WriteReport(u"News page loaded at %ld ms\n", WallClockMs()); });
  m_pBrowser->Navigate("about:blank");
  m_pBrowser->Navigate(app::CUpgradeClientApp::m_SteamMode.load() ? m_pages.steamPageUrl
                                                                  : m_pages.pageUrl);
}

patch::SessionSettings CUpgradeClientDlg::WindowSessionSettings() {
  patch::SessionSettings settings;
  settings.messagePump = [] {
    // Keeps the window (and boxes the worker shows) answering while a session winds down.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  };
  return settings;
}

void CUpgradeClientDlg::StartNewSession() {
  m_session.Start({.full = m_bFullCheck, .quick = m_bQuickCheck, .pack = m_bPackCheck});
}

void CUpgradeClientDlg::EndDialog() {
  if (m_bEnded) return;
  if (m_session.Stopping()) {
    // Ending now would destroy the session inside its own stop; end right after it.
    m_bCloseDeferred = true;
    return;
  }
  m_session.Close();
  m_login.reset();
  m_bEnded = true;
  m_exitCode = 0;
  gtk_widget_hide(GTK_WIDGET(Window()));
  if (m_loop != nullptr) g_main_loop_quit(m_loop);
}

void CUpgradeClientDlg::Quit() {
  EndDialog();
}

gboolean CUpgradeClientDlg::OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* dialog = static_cast<CUpgradeClientDlg*>(self);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      dialog->EndDialog();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: {
      // A focused button takes Enter itself, and so does the news page (a field on it);
      // otherwise Enter is the dialog's OK, as it always was, even while the start button is
      // disabled.
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
      if (focus != nullptr && GTK_IS_BUTTON(focus) && gtk_widget_is_sensitive(focus)) return FALSE;
      if (focus != nullptr && dialog->m_pBrowser &&
          gtk_widget_is_ancestor(focus, dialog->m_pBrowser->Host())) {
        return FALSE;
      }
      dialog->OnOK();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

gboolean CUpgradeClientDlg::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  // Closing from the window manager takes the same path as Escape, and is put off in the same way
  // while the engine is stopping.
  static_cast<CUpgradeClientDlg*>(self)->EndDialog();
  return TRUE;  // the window is destroyed with the object, not by the delete event
}

}  // namespace ui
