/*
 * Prints the configured login address and the player's identity into one of two fixed query
 * patterns. Both builders turn their string views into strings, then pass everything to one
 * bounded formatter that returns the complete text or nothing. No state survives a call.
 */
#include "ui/login/LoginAddress.h"

#include <cstdio>

namespace ui::login {
namespace {

// Formats into a buffer one larger than the longest address; an address that does not fit
// is refused whole.
template <typename... Args>
std::optional<std::string> Format(const char* pattern, Args... args) {
  // The extra byte holds the terminating NUL, so exactly 2047 characters still fit.
  char buffer[kMaxLoginAddressLength + 1];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, args...);
  // snprintf returns the length the whole text needs, not what it wrote, so 2048 means the buffer
  // holds a cut text.
  if (length < 0 || static_cast<size_t>(length) > kMaxLoginAddressLength) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::optional<std::string> BuildSteamLoginAddress(std::string_view loginApi2,
                                                  const SteamIdentity& identity) {
  // A string_view need not end in a NUL, which %s depends on.
  const std::string api(loginApi2);
  return Format(
      "%s?steam_appid=%u&steam_id=%lld&steam_session_ticket=%s&theme=kt&utm_source=%s"
      "&utm_campaign=%s&utm_medium=%s",
      api.c_str(), static_cast<unsigned>(identity.appId), static_cast<long long>(identity.steamId),
      identity.ticket.c_str(), "steam", "mrgus", "launcher");
}

std::optional<std::string> BuildSocialConnectAddress(std::string_view loginApi3,
                                                     std::string_view clientId,
                                                     std::string_view redirectUri,
                                                     const SteamIdentity& identity) {
  const std::string api(loginApi3);
  const std::string client(clientId);
  const std::string redirect(redirectUri);
  return Format(
      "%s?response_type=code&client_id=%s&state=%s&redirect_uri=%s&steam_appid=%lu"
      "&steam_id=%llu&steam_session_ticket=%s",
      api.c_str(), client.c_str(), "xyz", redirect.c_str(),
      static_cast<unsigned long>(identity.appId), static_cast<unsigned long long>(identity.steamId),
      identity.ticket.c_str());
}

}  // namespace ui::login
