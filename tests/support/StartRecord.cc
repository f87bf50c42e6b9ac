/*
 * Builds the whole record in memory, writes it to a sibling file and renames that onto the target,
 * with a separate exit code for each step that can fail.
 */
#include "tests/support/StartRecord.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace testing_support {

int WriteStartRecord(const char* variable, const std::string& lines) {
  const char* target = getenv(variable);
  if (!target) return 2;
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return 3;
  const std::string text = std::string("cwd=") + folder + "\n" + lines;
  const std::string partial = std::string(target) + ".part";
  FILE* out = fopen(partial.c_str(), "w");
  if (!out) return 4;
  fputs(text.c_str(), out);
  fclose(out);
  return rename(partial.c_str(), target) == 0 ? 0 : 5;
}

}  // namespace testing_support
