#include "platform/FreeSpace.h"

#include <errno.h>
#include <sys/statvfs.h>

#include <string>

namespace platform {

FreeSpaceResult FreeSpace(std::string_view path) {
  struct statvfs vfs;
  if (statvfs(std::string(path).c_str(), &vfs) != 0) return {errno, 0};
  return {0, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize};
}

}  // namespace platform
