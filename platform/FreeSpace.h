// The free space of a file system, for reserving room before writing and for saying how much
// was left when a write found the disk full.
//
// Plain function over statvfs; no state, thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct FreeSpaceResult {
  int error = 0;       // 0, or the errno value of a failed query (ENOENT: no such path)
  uint64_t bytes = 0;  // with error 0: what an unprivileged user may still write there
};

// The space available on the file system holding `path` (an existing file or folder, taken as
// given: not a game path), without the blocks reserved for the superuser.
FreeSpaceResult FreeSpace(std::string_view path);

}  // namespace platform
