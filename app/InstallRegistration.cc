/*
 * Publishes the game folder in the registry store at start-up and reads it back for a start by
 * URL. Registration takes its targets from the regpath entries or from one built-in entry, then
 * registers the protocol. No failure reaches the caller.
 */
#include "app/InstallRegistration.h"

#include <vector>

#include "app/ProtocolName.h"
#include "app/RegPath.h"
#include "core/TextCodec.h"
#include "platform/UrlProtocol.h"

namespace app {
namespace {

using platform::RegistryHive;
using platform::RegistryStatus;

void WriteInstallPath(platform::RegistryStore& store, const RegPathEntry& entry,
                      const std::string& folder) {
  const std::string name = core::ToNarrow(entry.valueName);
  const std::string key = core::ToNarrow(entry.keyPath);
  std::string current;
  if (store.ReadValue(RegistryHive::kLocalMachine, key, name, &current) != RegistryStatus::kOk ||
      current.empty()) {
    // Needed only when the read gave no value; if creating the key fails, this entry alone is
    // dropped and the caller's loop goes on.
    if (store.CreateKey(RegistryHive::kLocalMachine, key) != RegistryStatus::kOk) return;
  }
  store.SetValue(RegistryHive::kLocalMachine, key, name, folder);
}

}  // namespace

std::optional<std::string> RegisteredInstallPath(const platform::RegistryStore& store) {
  std::string path;
  if (store.ReadValue(RegistryHive::kLocalMachine, kInstallPathKey, kInstallPathValue, &path) !=
          RegistryStatus::kOk ||
      path.empty() || path.size() > kMaxInstallPathBytes) {
    return std::nullopt;
  }
  return path;
}

void RegisterInstallPath(platform::RegistryStore& store, const std::string& folder) {
  std::vector<RegPathEntry> entries;
  if (!ReadRegPathFile(&entries)) {
    // Only an unreadable file brings the default: one that was read but has no matching line
    // writes no value.
    entries.push_back({core::ToWide(kInstallPathValue), core::ToWide(kInstallPathKey)});
  }
  for (const RegPathEntry& entry : entries) WriteInstallPath(store, entry, folder);
  platform::RegisterUrlProtocol(store, kProtocolName, folder);
}

}  // namespace app
