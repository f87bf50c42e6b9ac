// A temporary working folder (testing_support::TempFolder) with its own home and XDG
// folders: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DATA_DIRS and XDG_CACHE_HOME point into
// it for the life of the object, so registrations never touch the real user's files. The
// previous environment is restored afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"

namespace startup_test {

class XdgSandbox {
 public:
  XdgSandbox();
  ~XdgSandbox();
  XdgSandbox(const XdgSandbox&) = delete;
  XdgSandbox& operator=(const XdgSandbox&) = delete;

  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path config() const { return root() / "config"; }
  std::filesystem::path data() const { return root() / "data"; }
  const testing_support::TempFolder& temp() const { return temp_; }

  // Sets an environment variable for the sandbox's life (restored with the others).
  void SetEnv(const char* name, const std::string& value);
  void UnsetEnv(const char* name);

 private:
  void Save(const char* name);

  testing_support::TempFolder temp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace startup_test
