#include "platform/WorkingFolder.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

std::string CurrentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

int ChangeFolder(std::string_view folder) {
  return chdir(std::string(folder).c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
