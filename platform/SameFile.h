// Whether a game path still names the file a descriptor has open (same device and inode).
//
// A file kept open between uses (the error report) sees through this that its path now names
// another file: the file was removed or replaced, or the working folder changed. False too when
// the path names nothing or the descriptor is closed. Thread-safe; no state.
#pragma once

#include <string_view>

#include "platform/File.h"

namespace platform {

bool IsOpenAt(const File& file, std::string_view gamePath);

}  // namespace platform
