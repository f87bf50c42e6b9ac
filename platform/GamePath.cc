#include "platform/GamePath.h"

#include <sys/stat.h>

#include "platform/FolderListingCache.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

FolderListingCache& Listings() {
  // Never destroyed: files are still opened by other objects' destructors at exit.
  static FolderListingCache* const cache = new FolderListingCache;
  return *cache;
}

}  // namespace

std::string ResolveGamePath(std::string_view gamePath) {
  std::string written(gamePath);
  for (char& c : written) {
    if (c == '\\') c = '/';
  }
  if (written.empty() || Exists(written)) return written;

  std::string resolved;
  size_t pos = 0;
  if (written[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool parentExists = true;
  bool asWritten = true;  // no component was replaced by its match on disk
  while (pos <= written.size()) {
    size_t end = written.find('/', pos);
    if (end == std::string::npos) end = written.size();
    std::string_view component(written.data() + pos, end - pos);
    const bool last = end == written.size();
    pos = end + 1;
    if (component.empty()) {
      if (last && !resolved.empty() && resolved.back() != '/') resolved += '/';
      if (last) break;
      continue;
    }
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    const size_t folderEnd = resolved.size();
    resolved += component;
    // With every folder before it as written, the last component names the path looked up
    // first: it is known to be missing.
    const bool knownMissing = last && asWritten;
    if (parentExists && component != "." && component != ".." &&
        (knownMissing || !Exists(resolved))) {
      std::string match = Listings().FindIgnoringCase(resolved.substr(0, folderEnd), component);
      if (match.empty()) {
        parentExists = false;
      } else {
        resolved.replace(folderEnd, component.size(), match);
        asWritten = asWritten && match == component;
      }
    }
    if (last) break;
  }
  return resolved;
}

uint64_t FolderListingCount() {
  return Listings().ListingCount();
}

}  // namespace platform
