// Whether a game path still names the file a descriptor has open (same device and inode).
//
// A file kept open between uses (the error report) sees through this that its path now names
// another file: the file was removed or replaced, or the working folder changed. The open
// file's identity is taken once (IdentityOf); each check is then one stat of the path as
// written, and a case-insensitive resolution only when that names nothing. Thread-safe; no
// state.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/File.h"

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known = false;  // false: the descriptor was closed or could not be examined
};

FileIdentity IdentityOf(const File& file);
// False too when the path names nothing or `identity` is not known.
bool NamesFile(std::string_view gamePath, const FileIdentity& identity);

}  // namespace platform
