// Where the launcher keeps per-user state on a freedesktop system (the XDG base directories).
//
// ConfigHome() is $XDG_CONFIG_HOME, DataHome() is $XDG_DATA_HOME; when the variable is unset,
// empty or not an absolute path they fall back to $HOME/.config and $HOME/.local/share, and
// $HOME itself to the password database. An empty result means no home folder could be
// found. LauncherConfigFolder() is the launcher's own folder below ConfigHome().
//
// Reads the environment on every call (tests change it). Thread-safe as long as nobody
// changes the environment at the same time.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Name of the launcher's folder below the XDG configuration folder.
inline constexpr std::string_view kLauncherFolderName = "moonridge-launcher";

std::string ConfigHome();
std::string DataHome();
// ConfigHome() + "/moonridge-launcher", or empty.
std::string LauncherConfigFolder();

// Creates `path` and every missing folder above it (mode 0700 for new folders, as the
// base directory rules ask). 0 when the folder exists afterwards, otherwise errno.
int MakeFolders(std::string_view path);

}  // namespace platform
