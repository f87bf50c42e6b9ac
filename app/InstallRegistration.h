// Recording the game folder where other programs and web pages find it: the registry values
// the regpath file names (or the default one), and the URL protocol (platform/UrlProtocol.h).
//
// RegisterInstallPath(store, folder) writes `folder` into every entry of the regpath file
// (app/RegPath.h), or into "InstallPath" of HKEY_LOCAL_MACHINE\SOFTWARE\Tessmoor when that
// file cannot be read: a key whose value is missing or empty is created first, an existing
// different value is replaced. Then it registers the URL protocol for `folder`. Keys or values
// that cannot be read, created or written are skipped silently: the start-up goes on.
//
// RegisteredInstallPath(store) is the folder a start through the URL protocol moves to: that
// same default value, if it is set, not empty and at most kMaxInstallPathBytes long (longer
// ones never fitted the launcher's buffer and are ignored).
//
// Both read the regpath file relative to the working folder. Call from the start-up thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"

namespace app {

inline constexpr std::string_view kInstallPathValue = "InstallPath";
inline constexpr std::string_view kInstallPathKey = "SOFTWARE\\Tessmoor";
inline constexpr size_t kMaxInstallPathBytes = 259;

std::optional<std::string> RegisteredInstallPath(const platform::RegistryStore& store);
void RegisterInstallPath(platform::RegistryStore& store, const std::string& folder);

}  // namespace app
