#include "platform/SameFile.h"

#include <sys/stat.h>

#include <string>

#include "platform/GamePath.h"

namespace platform {

FileIdentity IdentityOf(const File& file) {
  struct stat info;
  if (!file.IsOpen() || fstat(file.Fd(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

bool NamesFile(std::string_view gamePath, const FileIdentity& identity) {
  if (!identity.known) return false;
  std::string written(gamePath);
  for (char& c : written) {
    if (c == '\\') c = '/';
  }
  // The path as written names the file in the usual case; resolving it (a listing of each
  // folder it passes) is only for a path whose case differs on disk.
  struct stat named;
  if (stat(written.c_str(), &named) != 0 && stat(ResolveGamePath(gamePath).c_str(), &named) != 0) {
    return false;
  }
  return static_cast<uint64_t>(named.st_dev) == identity.device &&
         static_cast<uint64_t>(named.st_ino) == identity.inode;
}

}  // namespace platform
