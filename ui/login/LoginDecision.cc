/*
 * Classifies a login page address by plain substring searches, testing the final code address
 * before the social-connect one.
 */
#include "ui/login/LoginDecision.h"

namespace ui::login {

LoginStep DecideLogin(std::string_view address) {
  if (address.find("content_only_launcher") != std::string_view::npos) {
    static constexpr std::string_view kCodeMark = "code=";
    const size_t mark = address.find(kCodeMark);
    if (mark == std::string_view::npos) return {};
    const std::string_view rest = address.substr(mark + kCodeMark.size());
    // 63 characters after the mark give no step; of 70, the first 64 become the code.
    if (rest.size() < kAuthorisationCodeLength) return {};
    return {LoginStepKind::kStartGame, rest.substr(0, kAuthorisationCodeLength)};
  }
  const size_t step = address.find("social_connect/success");
  // Without a "?" find gives npos, the largest size_t, so the comparison still holds.
  if (step != std::string_view::npos && step < address.find('?')) {
    return {LoginStepKind::kSocialConnect, {}};
  }
  return {};
}

}  // namespace ui::login
