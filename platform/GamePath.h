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
// A folder is listed once and its listing kept up to date from the kernel's change events
// (inotify: every entry created, removed or moved in it, by this process or any other, is
// queued before the call that made it returns). A later lookup applies the queued events and
// checks that the path still names the same folder (one stat), instead of listing the folder
// again: creating many files in one folder lists it once. Where events are not available (no
// inotify, a watch refused, the event queue overflowed) folders are listed at each lookup.
//
// Text is UTF-8 in and out. Thread-safe (the kept listings are guarded by one mutex).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string ResolveGamePath(std::string_view gamePath);

// Folders listed so far by this process (for measurements and tests).
uint64_t FolderListingCount();

}  // namespace platform
