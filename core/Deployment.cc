#include "core/Deployment.h"

#include <strings.h>
#include <cstddef>

namespace core {
namespace {

DeploymentSettings& Current() {
  // Built on first use, which C++ makes thread-safe. Later writes through SetDeployment() take no
  // lock.
  static DeploymentSettings settings;
  return settings;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The lengths are compared first: a view has no terminating zero, and without the check the key
// "pack" would match "packMode".
bool KeyIs(std::string_view key, const char* name) {
  return key.size() == std::char_traits<char>::length(name) &&
         strncasecmp(key.data(), name, key.size()) == 0;
}

}  // namespace

const DeploymentSettings& Deployment() {
  return Current();
}

void SetDeployment(const DeploymentSettings& settings) {
  Current() = settings;
}

int ApplyDeploymentOverrides(std::string_view text, DeploymentSettings* settings) {
  struct Field {
    const char* name;
    std::string DeploymentSettings::*member;
  };
  static const Field kFields[] = {
      {"patchServer", &DeploymentSettings::patchServer},
      {"remoteFolder", &DeploymentSettings::remoteFolder},
      {"zoneLabel", &DeploymentSettings::zoneLabel},
      {"recordPassword", &DeploymentSettings::recordPassword},
      {"dataPackagePassword", &DeploymentSettings::dataPackagePassword},
      {"packBlockKey", &DeploymentSettings::packBlockKey},
      {"steamClientId", &DeploymentSettings::steamClientId},
      {"webLogin", &DeploymentSettings::webLogin},
      {"steamLoginApi2", &DeploymentSettings::steamLoginApi2},
      {"steamLoginApi3", &DeploymentSettings::steamLoginApi3},
      {"steamRedirectUri", &DeploymentSettings::steamRedirectUri},
      {"launchLogServer", &DeploymentSettings::launchLogServer},
      {"launchLogKey", &DeploymentSettings::launchLogKey},
      {"updatePublicKey", &DeploymentSettings::updatePublicKey},
      {"loginHost", &DeploymentSettings::loginHost},
      {"noticePage", &DeploymentSettings::noticePage},
      {"steamNoticePage", &DeploymentSettings::steamNoticePage},
      {"communityPage", &DeploymentSettings::communityPage},
      {"gameWrapper", &DeploymentSettings::gameWrapper},
      {"caFile", &DeploymentSettings::caFile},
  };
  struct Switch {
    const char* name;
    bool DeploymentSettings::*member;
  };
  // Only "0" turns one off: a value mistyped never leaves the transport unprotected.
  static const Switch kSwitches[] = {
      {"packMode", &DeploymentSettings::packMode},
      {"httpsTransport", &DeploymentSettings::httpsTransport},
  };
  int applied = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = Trim(line);
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    for (const Switch& flag : kSwitches) {
      if (KeyIs(key, flag.name)) {
        settings->*flag.member = value != "0";
        ++applied;
        break;
      }
    }
    for (const Field& field : kFields) {
      if (KeyIs(key, field.name)) {
        settings->*field.member = std::string(value);
        ++applied;
        break;
      }
    }
  }
  return applied;
}

}  // namespace core
