// Arbitrary bytes as a file list: every entry kept has a usable name that stays inside the
// game folder and is found again under its path key; no line gives more than one entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/SafeGamePath.h"
#include "tests/patch_lists/FuzzQuietReport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  patch_lists::QuietReportInTempFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  patch::FileListMap map;
  patch::ParseFileListText(map, text);
  if (static_cast<size_t>(map.Count()) > size / 4 + 1) __builtin_trap();
  for (patch::FILELIST* entry : map.Entries()) {
    if (entry->name.Length() == 0 || !patch::IsSafeGamePath(entry->name.View())) __builtin_trap();
    if (map.Find(entry->name.Text()) != entry) __builtin_trap();
  }
  return 0;
}
