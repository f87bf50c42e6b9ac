// The freedesktop texts behind the URL protocol registration: the launcher's desktop entry
// (".desktop" file) and the default-handler line of "mimeapps.list".
//
// DesktopExecValue() builds the value of the entry's "Exec" key that runs `program` with the
// address as its one argument ("%u"), quoted and escaped as the Desktop Entry rules ask: a
// program path with reserved characters in double quotes, '"', '`', '$' and '\' inside them
// escaped with '\', '%' doubled, then the string escapes of the file applied. GIO follows
// these rules; Debian's xdg-open does not (it splits Exec at blanks and ignores quotes), so
// callers that want it to work pass a path that needs no quoting (NeedsExecQuoting false).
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

bool NeedsExecQuoting(std::string_view program);
std::string DesktopExecValue(std::string_view program);
std::string DesktopEntryText(std::string_view name, std::string_view execValue,
                             std::string_view folder, std::string_view mimeType);
std::string WithDefaultHandler(std::string_view mimeapps, std::string_view mimeType,
                               std::string_view desktopId);

}  // namespace platform
