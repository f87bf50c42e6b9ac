/*
 * Reads the link into a growing buffer until it is sure to be whole, then cuts the path at its
 * last slash.
 */
#include "platform/ExecutableFolder.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::string ExecutableFolder() {
  std::vector<char> path(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    // readlink() cuts silently and adds no terminator, so a full buffer may hide more: 256 of 256
    // bytes retries with 512.
    if (static_cast<size_t>(length) < path.size()) {
      const std::string executable(path.data(), static_cast<size_t>(length));
      const size_t slash = executable.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? std::string("/") : executable.substr(0, slash);
    }
    path.resize(path.size() * 2);  // the name may have been cut
  }
}

}  // namespace platform
