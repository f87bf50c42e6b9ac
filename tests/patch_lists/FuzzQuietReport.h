// For the list fuzz targets: the error report lines of skipped entries are dropped (as while a
// stop is requested) and its banner goes to a private temporary working folder, removed at
// exit, so a fuzz run leaves nothing behind.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/SessionControl.h"
#include "report/ErrorReport.h"

namespace patch_lists {

inline void QuietReportInTempFolder() {
  static core::SessionControl stopped;
  stopped.RequestStop();
  static report::SessionStopGate dropEntries(stopped);
  static std::string folder = (std::filesystem::temp_directory_path() / "fuzz-lists-XXXXXX");
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) abort();
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

}  // namespace patch_lists
