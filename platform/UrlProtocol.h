// Registers the launcher as the handler of its URL protocol ("corvanetsm:" addresses), so a
// web page can start it with the address as its one argument.
//
// RegisterUrlProtocol(store, protocol, folder) does, with F = `folder` (the game folder that
// holds "Launcher.exe"):
//  1. The registry keys the Windows launcher writes, kept in `store` under
//     HKEY_CLASSES_ROOT: when the key `protocol` does not exist yet (first registration) it
//     is created with "DefaultIcon", "shell", "shell\open" and "shell\open\command", its
//     value "URL Protocol" set to "" and its default value to "URL:Corvane Protocol". Every
//     time, the default value of "DefaultIcon" becomes "F/Launcher.exe,1" and that of the
//     command key "F/Launcher.exe %1". A later start thus only refreshes icon and command.
//  2. The freedesktop registration: the desktop entry "moonridge-launcher.desktop" in
//     "<XDG data>/applications" that runs F/Launcher.exe in F for the MIME type
//     "x-scheme-handler/<protocol in lower case>", written when missing or different; then
//     "update-desktop-database" on that folder when it is installed. When F/Launcher.exe
//     needs quoting in Exec (a blank in the path), Exec runs the link
//     "<XDG data>/moonridge-launcher/Launcher.exe" to it instead, refreshed every time:
//     Debian's xdg-open splits Exec at blanks whatever the quotes (DesktopEntry.h). The
//     launcher started through the link finds its real folder from /proc/self/exe. The
//     entry has no icon: the Windows icon resource has no Linux form.
//  3. The default-handler line for that MIME type in "<XDG config>/mimeapps.list", written
//     by us (not by xdg-mime) so it works where the desktop tools are missing; the rest of
//     the file is kept.
// Files are replaced atomically. Failures do not stop the later steps; they are reported in
// the outcome (the start-up skips them silently). Call from the start-up thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/RegistryStore.h"

namespace platform {

inline constexpr std::string_view kDesktopEntryId = "moonridge-launcher.desktop";

struct UrlProtocolOutcome {
  bool firstRegistration = false;
  RegistryStatus registry = RegistryStatus::kOk;  // the first registry write that failed
  int desktopEntryError = 0;                      // errno of writing the desktop entry
  int mimeappsError = 0;                          // errno of reading or writing mimeapps.list
};

// "x-scheme-handler/" + the protocol name in lower case.
std::string SchemeMimeType(std::string_view protocol);

UrlProtocolOutcome RegisterUrlProtocol(RegistryStore& store, std::string_view protocol,
                                       std::string_view folder);

}  // namespace platform
