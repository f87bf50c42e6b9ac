#include "platform/GamePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The entry of `folder` that equals `name` ignoring ASCII case; empty when there is none.
std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  return best;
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
    if (parentExists && component != "." && component != ".." && !Exists(resolved)) {
      std::string match = FindEntryIgnoringCase(resolved.substr(0, folderEnd), component);
      if (match.empty()) {
        parentExists = false;
      } else {
        resolved.replace(folderEnd, component.size(), match);
      }
    }
    if (last) break;
  }
  return resolved;
}

}  // namespace platform
