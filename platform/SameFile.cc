#include "platform/SameFile.h"

#include <sys/stat.h>

#include <string>

#include "platform/GamePath.h"

namespace platform {

bool IsOpenAt(const File& file, std::string_view gamePath) {
  struct stat open;
  struct stat named;
  return file.IsOpen() && fstat(file.Fd(), &open) == 0 &&
         stat(ResolveGamePath(gamePath).c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace platform
