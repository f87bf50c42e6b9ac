// What the login needs from the window that owns it (the launcher's main window; a harness in
// the tests).
#pragma once

#include <string>

namespace ui::login {

class LoginOwner {
 public:
  virtual ~LoginOwner() = default;
  // The login page yielded an authorisation code: start the game with `account` (the code)
  // and `password` ("Oauth2", or "Steam" after the Steam social-connect step). Called on the
  // main loop from an idle callback, at most once per login window; it may destroy the login
  // window. The owner keeps its own once-per-process rule for starting the game.
  virtual void StartGameWithLogin(const std::string& account, const std::string& password) = 0;
};

}  // namespace ui::login
