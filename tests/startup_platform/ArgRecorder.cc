// Stands in for the launcher when a URL handler registration is tried: writes its working
// folder, its executable and its arguments, one a line, to the file named by $ARG_RECORD_FILE, then
// ends.
#include <unistd.h>

#include <string>

#include "tests/support/StartRecord.h"

int main(int argc, char** argv) {
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length < 0) return 3;
  executable[length] = '\0';
  std::string lines = std::string("exe=") + executable + "\n";
  for (int i = 1; i < argc; ++i) lines += std::string("arg=") + argv[i] + "\n";
  return testing_support::WriteStartRecord("ARG_RECORD_FILE", lines);
}
