// What the login page's latest address means for the launcher.
//
// The login page ends its work by navigating to an address that holds "content_only_launcher"
// and "code=" followed by the 64-character authorisation code; the code is what the game gets
// as its account. In Steam mode the page first passes through an address whose path holds
// "social_connect/success", which asks the launcher to continue with the Steam social-connect
// step. The same text inside the query (after the first "?") does not count, so a page cannot
// trigger the step by echoing it in a parameter.
//
// DecideLogin(address):
//   - "content_only_launcher" anywhere, "code=" found and at least 64 characters after it:
//     kStartGame, `code` = the first 64 of them (a view into `address`);
//   - "content_only_launcher" with a shorter code or without "code=": kNone, so the page can
//     show its own error;
//   - otherwise "social_connect/success" before the first "?" (or with no "?"): kSocialConnect;
//   - otherwise kNone.
// Pure, thread-safe, no allocation.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui::login {

inline constexpr size_t kAuthorisationCodeLength = 64;

enum class LoginStepKind { kNone, kStartGame, kSocialConnect };

struct LoginStep {
  LoginStepKind kind = LoginStepKind::kNone;
  std::string_view code;  // kStartGame only
};

LoginStep DecideLogin(std::string_view address);

}  // namespace ui::login
