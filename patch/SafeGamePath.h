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
// Tab, CR and LF are ignored, as the path key ignores them; "." and empty components do not
// count. Names that merely contain ":" or ".." elsewhere are allowed when they stay inside.
//
// Pure; thread-safe.
#pragma once

#include <string_view>

namespace patch {

bool IsSafeGamePath(std::u16string_view path);

}  // namespace patch
