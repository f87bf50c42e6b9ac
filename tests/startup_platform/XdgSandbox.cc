/*
 * Points the home and XDG variables into a temporary folder and puts the old environment back at
 * the end. SetEnv and UnsetEnv log the previous value in saved_ before each change, and the
 * destructor replays that log.
 */
#include "tests/startup_platform/XdgSandbox.h"

#include <stdlib.h>

namespace startup_test {

XdgSandbox::XdgSandbox() {
  for (const char* folder : {"home", "config", "data", "system-data", "cache"}) {
    std::filesystem::create_directories(root() / folder);
  }
  SetEnv("HOME", (root() / "home").string());
  SetEnv("XDG_CONFIG_HOME", config().string());
  SetEnv("XDG_DATA_HOME", data().string());
  SetEnv("XDG_DATA_DIRS", (root() / "system-data").string());
  SetEnv("XDG_CACHE_HOME", (root() / "cache").string());
  UnsetEnv("XDG_CURRENT_DESKTOP");
}

XdgSandbox::~XdgSandbox() {
  // Newest first, so a variable changed from A to B to C goes back to B and then to A.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void XdgSandbox::Save(const char* name) {
  const char* old = getenv(name);
  // Copied, because a later setenv may invalidate getenv's pointer.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void XdgSandbox::SetEnv(const char* name, const std::string& value) {
  Save(name);
  setenv(name, value.c_str(), 1);
}

void XdgSandbox::UnsetEnv(const char* name) {
  Save(name);
  unsetenv(name);
}

}  // namespace startup_test
