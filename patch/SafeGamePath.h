// Whether a path that came from the patch server stays inside the game folder.
//
// Names in the file lists and paths in the delete list are relative paths below the game
// folder. A path is refused when it
//   - is empty (it names no file),
//   - is absolute or rooted: it starts with "\" or "/" (a drive's root, "\\server\share",
//     "\\?\" device paths),
//   - carries a drive: its first component is a letter followed by ":" ("C:x", "C:\x"),
//   - steps out with "..": counting components, a ".." step (also a component of dots and
//     blanks only, with two dots or more, which Windows reads as ".."), would climb above the
//     game folder at any point.
//   - is longer than kMaxGamePathLength characters,
//   - holds a control character (NUL, an escape sequence, ...) other than tab, CR and LF,
//   - is drive-style once the double quotes that group list fields are dropped ("C:"\x).
// Tab, CR and LF are ignored, as the path key ignores them; "." and empty components do not
// count. Names that merely contain ":" or ".." elsewhere are allowed when they stay inside.
//
// EscapedForLog() gives a name from the server in a form safe to print on a terminal or in the
// report: control bytes as \xNN, non-ASCII (UTF-16 form) as "?", cut after
// kMaxLoggedNameBytes bytes with "...".
//
// Pure; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace patch {

inline constexpr size_t kMaxGamePathLength = 259;
inline constexpr size_t kMaxLoggedNameBytes = 300;

bool IsSafeGamePath(std::u16string_view path);
std::string EscapedForLog(std::string_view text);
std::string EscapedForLog(std::u16string_view text);

}  // namespace patch
