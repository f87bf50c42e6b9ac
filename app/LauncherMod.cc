/*
 * Turns the text of an optional settings file into one process-wide set of values. ReadLauncherMod
 * starts from the defaults, lets ParseLauncherMod cut the text into lines for ApplyLine, and
 * stores the finished set in the static that LauncherMod hands out by reference. The static has no
 * lock, so it must not be re-read while another thread uses the values.
 */
#include "app/LauncherMod.h"

#include <algorithm>
#include <cstddef>

#include "app/LeadingInteger.h"
#include "core/Deployment.h"
#include "platform/File.h"

namespace app {
namespace {

constexpr size_t kLinePiece = 1023;
constexpr size_t kMaxFileBytes = 1 << 20;

LauncherModSettings& Current() {
  static LauncherModSettings settings = DefaultLauncherMod();
  return settings;
}

void ApplyLine(std::string_view line, LauncherModSettings* s) {
  struct IntKey {
    const char* key;
    int LauncherModSettings::*member;
  };
  struct TextKey {
    const char* key;
    std::string LauncherModSettings::*member;
  };
  // One table in the order lines are matched; integers come first.
  static const IntKey kInts[] = {
      {"Connect_Mode", &LauncherModSettings::connectMode},
      {"OPT_FTP_USE_EPSV", &LauncherModSettings::ftpUseEpsv},
      {"OPT_NOSIGNAL", &LauncherModSettings::noSignal},
      {"OPT_HEADER", &LauncherModSettings::header},
      {"OPT_CONNECTTIMEOUT", &LauncherModSettings::connectTimeout},
      {"OPT_TIMEOUT", &LauncherModSettings::timeout},
      {"OPT_FORBID_REUSE", &LauncherModSettings::forbidReuse},
      {"OPT_MAX_TRANSFERS", &LauncherModSettings::maxTransfers},
      {"OPT_MAX_RECV_SPEED", &LauncherModSettings::maxRecvSpeed},
  };
  static const TextKey kTexts[] = {
      {"OPT_NOPROXY", &LauncherModSettings::noProxy},
      {"OPT_WEB_LOGIN", &LauncherModSettings::webLogin},
      {"OPT_STEAM_LOGIN_API2", &LauncherModSettings::steamLoginApi2},
      {"OPT_STEAM_LOGIN_API3", &LauncherModSettings::steamLoginApi3},
      {"OPT_STEAM_CLIENT_ID", &LauncherModSettings::steamClientId},
      {"OPT_STEAM_REDIRECT_URI", &LauncherModSettings::steamRedirectUri},
  };
  if (line.empty() || line[0] == '#' || line[0] == '\n' || line[0] == '\r') return;
  const size_t eq = line.find('=');
  // Call only when "=" was found, since substr at npos would throw. "OPT_TIMEOUT = 90" with CR LF
  // behind it yields "90"; blanks at the end of a value stay.
  auto value = [&] {
    std::string_view v = line.substr(eq);
    while (!v.empty() && (v[0] == '=' || v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    return v;
  };
  for (const IntKey& k : kInts) {
    if (line.find(k.key) == std::string_view::npos) continue;
    // A line that names a key ends here even without "=", so no later key is tried on it.
    // "OPT_TIMEOUT=" with nothing behind it stores 0, not the default.
    if (eq != std::string_view::npos) s->*k.member = LeadingInteger(value());
    return;
  }
  for (const TextKey& k : kTexts) {
    if (line.find(k.key) == std::string_view::npos) continue;
    if (eq != std::string_view::npos) s->*k.member = std::string(value());
    return;
  }
}

}  // namespace

LauncherModSettings DefaultLauncherMod() {
  const core::DeploymentSettings& d = core::Deployment();
  LauncherModSettings s;
  s.webLogin = d.webLogin;
  s.steamLoginApi2 = d.steamLoginApi2;
  s.steamLoginApi3 = d.steamLoginApi3;
  s.steamClientId = d.steamClientId;
  s.steamRedirectUri = d.steamRedirectUri;
  return s;
}

void ParseLauncherMod(std::string_view text, LauncherModSettings* settings) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    // A line of 1500 bytes becomes pieces of 1023 and 477, the second matched as a line of its
    // own. Each pass removes at least one byte, so the loop ends.
    end = std::min(end, kLinePiece);
    ApplyLine(text.substr(0, end), settings);
    text.remove_prefix(end);
  }
  // Limits apply once, after the last line, to whatever value stands then: 0 gives 1 and 100 gives
  // 32.
  settings->maxTransfers = std::clamp(settings->maxTransfers, 1, kMaxTransfers);
  settings->maxRecvSpeed = std::max(settings->maxRecvSpeed, 0);
}

void ReadLauncherMod() {
  LauncherModSettings settings = DefaultLauncherMod();
  std::string text;
  if (platform::ReadFileBytes("./LauncherMod.ini", &text, kMaxFileBytes)) {
    ParseLauncherMod(text, &settings);
  }
  Current() = settings;
}

const LauncherModSettings& LauncherMod() {
  return Current();
}

}  // namespace app
