// Replacing a small file in one step, so that a reader (or a crash) sees either the old or
// the new contents, never a mixture or an empty file.
//
// WriteFileAtomically() writes `data` to a temporary file beside `path` (same folder, name
// "<name>.XXXXXX"), flushes it to disk, renames it over `path` and flushes the folder. On any
// failure the temporary file is removed and `path` is left as it was. `path` is an absolute
// or working-folder-relative path taken literally (no game-path resolution). The new file
// gets `mode` (e.g. 0600 for private state, 0644 for shared entries).
//
// ReadWholeFile() reads a file of at most `maxBytes`. Both return 0 or an errno value
// (EFBIG when the file is larger than the cap, `out` then empty). Thread-safe; no state.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

int WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode);
int ReadWholeFile(const std::string& path, size_t maxBytes, std::string* out);

}  // namespace platform
