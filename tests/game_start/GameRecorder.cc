// Stands in for the game (and for a wrapper in front of it): writes how it was started to the
// file named by $GAME_RECORD_FILE, then ends. Lines: "cwd=<working folder>", "own-session=0|1",
// "open-fds=<descriptors above 2, blank-separated>", then "arg=<argv[i]>" for every argument
// from argv[0] on. The file appears whole (written beside it, then renamed).
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/support/StartRecord.h"

namespace {

std::string OpenDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return "?";
  while (const dirent* entry = readdir(dir)) {
    const int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd(dir)) continue;
    list += (list.empty() ? "" : " ") + std::to_string(fd);
  }
  closedir(dir);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  std::string lines = std::string("own-session=") + (getsid(0) == getpid() ? "1" : "0") + "\n";
  lines += "open-fds=" + OpenDescriptors() + "\n";
  for (int i = 0; i < argc; ++i) lines += std::string("arg=") + argv[i] + "\n";
  return testing_support::WriteStartRecord("GAME_RECORD_FILE", lines);
}
