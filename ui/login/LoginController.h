// Opens the login window when the player presses the start button (or Enter), at most once
// per run, and keeps the Steam companion library for the run.
//
// Open(pageAreaOnScreen):
//   1. A login window exists already: nothing happens (true).
//   2. The window goes at x = the page area's left, y = its bottom - 580 (650 x 580).
//   3. Outside Steam mode its address is `webLogin`.
//   4. In Steam mode the companion library is loaded (SteamCompanion::Load): failing that,
//      box "Steam is not running!!" and no window; a ticket failure gives the box
//      "fail to get steam ticket (%d)!!" and no window; a login address over 2047 characters
//      is refused with an error report line and no window; otherwise the address is built
//      from `steamLoginApi2` and the player's identity (LoginAddress.h).
//   5. The error report gets "Create Web Success!\n" when a login window exists now,
//      "Create Web Failed!\n" otherwise.
// Returns whether a login window exists now. Disabling the main window's buttons is the
// caller's part.
//
// Owns the login window and the companion library: the destructor closes the window, then
// shuts the library down. `owner` must outlive the controller. GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "app/LauncherMod.h"
#include "ui/login/CWebLoginWnd.h"
#include "ui/login/LoginOwner.h"
#include "ui/login/SteamCompanion.h"

namespace ui::login {

class LoginController {
 public:
  // `settings`: the login addresses of "LauncherMod.ini"; `steamMode`: the "-steam" switch;
  // `steamCompanionPath`: the companion library's file.
  LoginController(LoginOwner* owner, const app::LauncherModSettings& settings, bool steamMode,
                  std::string steamCompanionPath = DefaultSteamCompanionPath());
  ~LoginController();
  LoginController(const LoginController&) = delete;
  LoginController& operator=(const LoginController&) = delete;

  bool Open(const GdkRectangle& pageAreaOnScreen);

  // The login window, or null.
  CWebLoginWnd* LoginWindow() const { return m_pLoginWeb.get(); }
  // Closes the login window, if any (the main window's destruction).
  void CloseLoginWindow() { m_pLoginWeb.reset(); }

 private:
  // The Steam login page address, or none after telling the player why there is none.
  std::optional<std::string> SteamLoginAddress();

  LoginOwner* m_pOwner;
  app::LauncherModSettings m_settings;
  bool m_bSteamMode;
  std::string m_strSteamCompanionPath;
  SteamCompanion m_steam;  // declared before the window, so it outlives it
  std::unique_ptr<CWebLoginWnd> m_pLoginWeb;
};

}  // namespace ui::login
