// The folder part of a kernel path ("a/b/c" -> "a/b"): "." for a bare name, "/" for a name at
// the root. Text only, nothing is looked up. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string FolderOf(std::string_view path);

}  // namespace platform
