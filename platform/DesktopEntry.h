// The freedesktop texts behind the URL protocol registration: the launcher's desktop entry
// (".desktop" file) and the default-handler line of "mimeapps.list".
//
// DesktopExecValue() builds the value of the entry's "Exec" key that runs `program` with the
// address as its one argument ("%u"), quoted and escaped as the Desktop Entry rules ask:
// an argument with reserved characters in double quotes, '"', '`', '$' and '\' inside them
// escaped with '\', '%' doubled, then the string escapes of the file applied. Debian's
// xdg-open takes the first word of Exec literally and hands the rest to the shell, so a
// program path that needs quoting is run through "env": 'env "/games/my game/Launcher.exe" %u'
// works in both GIO and xdg-open, a plain path stays 'Exec=/games/moon/Launcher.exe %u'.
//
// DesktopEntryText() is the whole entry: an application that is hidden from menus, runs in
// `folder` ("Path"), and handles `mimeType`.
//
// WithDefaultHandler() returns `mimeapps` (the text of a "mimeapps.list", possibly empty)
// with `mimeType` mapped to `desktopId` in its "[Default Applications]" group: an existing
// line for the type is replaced, otherwise the line is added to the group, and the group is
// added at the end when missing. Every other line stays as it was.
//
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string DesktopExecValue(std::string_view program);
std::string DesktopEntryText(std::string_view name, std::string_view execValue,
                             std::string_view folder, std::string_view mimeType);
std::string WithDefaultHandler(std::string_view mimeapps, std::string_view mimeType,
                               std::string_view desktopId);

}  // namespace platform
