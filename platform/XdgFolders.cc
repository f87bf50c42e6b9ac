/*
 * Works out the per-user base folders from the environment and creates chains of folders.
 * ConfigHome() and DataHome() both go through BaseFolder(), which takes only an absolute value
 * from the variable and otherwise builds on Home(). An empty string is passed up as the sign of
 * failure, so it must be tested before anything is appended.
 */
#include "platform/XdgFolders.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

std::string Home() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string BaseFolder(const char* variable, const char* belowHome) {
  const char* value = getenv(variable);
  if (value && value[0] == '/') return value;
  const std::string home = Home();
  return home.empty() ? std::string() : home + belowHome;
}

}  // namespace

std::string ConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string DataHome() {
  return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string LauncherConfigFolder() {
  const std::string base = ConfigHome();
  return base.empty() ? std::string() : base + "/" + std::string(kLauncherFolderName);
}

int MakeFolders(std::string_view path) {
  if (path.empty()) return ENOENT;
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    // For "/a/b" the prefixes are "", "/a" and "/a/b". A doubled or trailing slash only names a
    // folder again, which EEXIST lets pass.
    partial.assign(path.substr(0, slash));
    start = slash + 1;
    if (partial.empty()) continue;  // the root
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  // EEXIST is also reported for a plain file, so the type is checked at the end.
  if (stat(std::string(path).c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace platform
