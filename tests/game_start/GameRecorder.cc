// Stands in for the game (and for a wrapper in front of it): writes how it was started to the
// file named by $GAME_RECORD_FILE, then ends. Lines: "cwd=<working folder>", "own-session=0|1",
// "open-fds=<descriptors above 2, blank-separated>", then "arg=<argv[i]>" for every argument
// from argv[0] on. The file appears whole (written beside it, then renamed).
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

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
  const char* target = getenv("GAME_RECORD_FILE");
  if (!target) return 2;
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return 3;
  std::string text = std::string("cwd=") + folder + "\n";
  text += std::string("own-session=") + (getsid(0) == getpid() ? "1" : "0") + "\n";
  text += "open-fds=" + OpenDescriptors() + "\n";
  for (int i = 0; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
  const std::string partial = std::string(target) + ".part";
  FILE* out = fopen(partial.c_str(), "w");
  if (!out) return 4;
  fputs(text.c_str(), out);
  fclose(out);
  return rename(partial.c_str(), target) == 0 ? 0 : 5;
}
