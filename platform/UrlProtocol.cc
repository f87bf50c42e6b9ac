#include "platform/UrlProtocol.h"

#include <errno.h>

#include "platform/AtomicFile.h"
#include "platform/DesktopEntry.h"
#include "platform/RunProgram.h"
#include "platform/XdgFolders.h"

namespace platform {
namespace {

constexpr size_t kMaxMimeappsBytes = 1 << 20;

// Keeps the first failure.
void Note(RegistryStatus status, RegistryStatus* first) {
  if (*first == RegistryStatus::kOk) *first = status;
}

bool RegisterKeys(RegistryStore& store, const std::string& protocol, std::string_view folder,
                  RegistryStatus* failure) {
  constexpr auto kRoot = RegistryHive::kClassesRoot;
  const std::string icon = protocol + "\\DefaultIcon";
  const std::string command = protocol + "\\shell\\open\\command";
  const bool first = store.KeyExists(kRoot, protocol) != RegistryStatus::kOk;
  if (first) {
    for (const std::string& key :
         {protocol, icon, protocol + "\\shell", protocol + "\\shell\\open", command}) {
      Note(store.CreateKey(kRoot, key), failure);
    }
    Note(store.SetValue(kRoot, protocol, "URL Protocol", ""), failure);
    Note(store.SetValue(kRoot, protocol, "", "URL:Corvane Protocol"), failure);
  }
  const std::string launcher = std::string(folder) + "/Launcher.exe";
  Note(store.SetValue(kRoot, icon, "", launcher + ",1"), failure);
  Note(store.SetValue(kRoot, command, "", launcher + " %1"), failure);
  return first;
}

int WriteDesktopEntry(std::string_view protocol, std::string_view folder) {
  const std::string dataHome = DataHome();
  if (dataHome.empty()) return ENOENT;
  const std::string applications = dataHome + "/applications";
  if (const int error = MakeFolders(applications)) return error;
  const std::string path = applications + "/" + std::string(kDesktopEntryId);
  const std::string text = DesktopEntryText("Moonridge Launcher",
                                            DesktopExecValue(std::string(folder) + "/Launcher.exe"),
                                            folder, SchemeMimeType(protocol));
  std::string old;
  if (ReadWholeFile(path, text.size() + 1, &old) == 0 && old == text) return 0;
  if (const int error = WriteFileAtomically(path, text, 0644)) return error;
  // Refreshes mimeinfo.cache for desktops that read it; a missing tool changes nothing.
  RunProgram({"update-desktop-database", applications});
  return 0;
}

int WriteDefaultHandler(std::string_view protocol) {
  const std::string configHome = ConfigHome();
  if (configHome.empty()) return ENOENT;
  if (const int error = MakeFolders(configHome)) return error;
  const std::string path = configHome + "/mimeapps.list";
  std::string old;
  const int readError = ReadWholeFile(path, kMaxMimeappsBytes, &old);
  if (readError != 0 && readError != ENOENT) return readError;  // keep what we cannot read
  const std::string text = WithDefaultHandler(old, SchemeMimeType(protocol), kDesktopEntryId);
  if (text == old) return 0;
  return WriteFileAtomically(path, text, 0644);
}

}  // namespace

std::string SchemeMimeType(std::string_view protocol) {
  std::string type = "x-scheme-handler/";
  for (const char c : protocol)
    type.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  return type;
}

UrlProtocolOutcome RegisterUrlProtocol(RegistryStore& store, std::string_view protocol,
                                       std::string_view folder) {
  UrlProtocolOutcome outcome;
  outcome.firstRegistration = RegisterKeys(store, std::string(protocol), folder, &outcome.registry);
  outcome.desktopEntryError = WriteDesktopEntry(protocol, folder);
  outcome.mimeappsError = WriteDefaultHandler(protocol);
  return outcome;
}

}  // namespace platform
