// Stands in for the launcher when a URL handler registration is tried: writes its working
// folder, its executable and its arguments, one a line, to the file named by $ARG_RECORD_FILE, then
// ends.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  const char* target = getenv("ARG_RECORD_FILE");
  if (!target) return 2;
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return 3;
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length < 0) return 3;
  executable[length] = '\0';
  std::string text = std::string("cwd=") + folder + "\nexe=" + executable + "\n";
  for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
  const std::string partial = std::string(target) + ".part";
  FILE* out = fopen(partial.c_str(), "w");
  if (!out) return 4;
  fputs(text.c_str(), out);
  fclose(out);
  return rename(partial.c_str(), target) == 0 ? 0 : 5;
}
