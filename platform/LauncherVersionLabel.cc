// The launcher executable's own version label; the values come from the build
// (LAUNCHER_FILE_VERSION and LAUNCHER_ZONE_LABEL in platform/CMakeLists.txt).
#include "platform/VersionLabel.h"

LAUNCHER_VERSION_LABEL(LAUNCHER_FILE_VERSION, LAUNCHER_ZONE_LABEL);
