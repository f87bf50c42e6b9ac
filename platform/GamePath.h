// Game paths as the launcher writes them ("data\\db\\x.ini", ".\\pkg\\pkg.idx") turned into
// paths the kernel accepts.
//
// The game was made for a file system that ignores letter case, and its lists, packs and
// configuration spell the same file in several ways. ResolveGamePath() maps backslashes to
// slashes and then resolves each component that does not exist as written against the
// entries of its folder, ignoring ASCII letter case, as Windows would. Components that match
// nothing are kept as written, so a path to a file that is about to be created resolves to
// the existing folders plus the new names. Relative paths stay relative to the working folder
// (the game folder). When several entries match, the first in byte order wins.
//
// Text is UTF-8 in and out. Thread-safe; no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ResolveGamePath(std::string_view gamePath);

}  // namespace platform
