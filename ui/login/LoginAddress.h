// The two login page addresses built in Steam mode, from the configured addresses and the
// player's Steam identity.
//
// Steam login page ("OPT_STEAM_LOGIN_API2" first):
//   "%s?steam_appid=%u&steam_id=%lld&steam_session_ticket=%s&theme=kt&utm_source=%s
//    &utm_campaign=%s&utm_medium=%s" (one line; "steam", "mrgus", "launcher")
// Social-connect step ("OPT_STEAM_LOGIN_API3" first, state "xyz"):
//   "%s?response_type=code&client_id=%s&state=%s&redirect_uri=%s&steam_appid=%lu
//    &steam_id=%llu&steam_session_ticket=%s" (one line)
// The login page shows the Steam id signed, the social-connect step unsigned. Values go in
// without URL encoding: the login server expects them as they are.
//
// An address longer than kMaxLoginAddressLength characters (a very long ticket or configured
// address) is refused: the result is empty, never a cut address. Pure, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui::login {

inline constexpr size_t kMaxLoginAddressLength = 2047;

struct SteamIdentity {
  uint64_t steamId = 0;
  uint32_t appId = 0;
  std::string ticket;
};

std::optional<std::string> BuildSteamLoginAddress(std::string_view loginApi2,
                                                  const SteamIdentity& identity);

std::optional<std::string> BuildSocialConnectAddress(std::string_view loginApi3,
                                                     std::string_view clientId,
                                                     std::string_view redirectUri,
                                                     const SteamIdentity& identity);

}  // namespace ui::login
