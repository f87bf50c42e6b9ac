#include "platform/UrlProtocol.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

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

// Points `link` at `target`, replacing an older link in one step.
int ReplaceLink(const std::string& target, const std::string& link) {
  const std::string fresh = link + ".new";
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) != 0) return errno;
  if (rename(fresh.c_str(), link.c_str()) != 0) {
    const int error = errno;
    unlink(fresh.c_str());
    return error;
  }
  return 0;
}

// The program path the desktop entry runs: the launcher itself, or, when its path needs
// quoting (Debian's xdg-open splits Exec at blanks), a link to it without blanks. The
// launcher started through the link still finds its own folder (/proc/self/exe).
std::string EntryProgram(const std::string& dataHome, std::string_view folder) {
  const std::string launcher = std::string(folder) + "/Launcher.exe";
  const std::string linkFolder = dataHome + "/" + std::string(kLauncherFolderName);
  const std::string link = linkFolder + "/Launcher.exe";
  if (!NeedsExecQuoting(launcher) || NeedsExecQuoting(link) || MakeFolders(linkFolder) != 0 ||
      ReplaceLink(launcher, link) != 0) {
    unlink(link.c_str());  // a link made for an earlier folder is no longer used
    return launcher;
  }
  return link;
}

int WriteDesktopEntry(std::string_view protocol, std::string_view folder) {
  const std::string dataHome = DataHome();
  if (dataHome.empty()) return ENOENT;
  const std::string applications = dataHome + "/applications";
  if (const int error = MakeFolders(applications)) return error;
  const std::string path = applications + "/" + std::string(kDesktopEntryId);
  const std::string text =
      DesktopEntryText("Moonridge Launcher", DesktopExecValue(EntryProgram(dataHome, folder)),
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
