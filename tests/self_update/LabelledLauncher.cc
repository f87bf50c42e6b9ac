// A stand-in for a new launcher: it carries a version label and, when run, writes its
// arguments (one a line) to "restarted.txt" and exits with 7.
#include <cstdio>

#include "platform/VersionLabel.h"

LAUNCHER_VERSION_LABEL("9.8.7.6", TEST_ZONE_LABEL);

int main(int argc, char** argv) {
  std::FILE* out = std::fopen("restarted.txt", "w");
  if (out == nullptr) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  return 7;
}
