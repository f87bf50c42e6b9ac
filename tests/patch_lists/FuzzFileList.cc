// Arbitrary bytes as a file list: every entry kept has a usable name that stays inside the
// game folder, names none of the launcher's own files but its executable, and is found again
// under its path key; no line gives more than one entry; text that reads as no list gives no
// entry and no refusal, and each refusal is bad data naming its entry. Each
// line also splits as core::Tinystr::Split splits it, which the list reader once used: the
// same lines are list lines, with the same name, and the time read through one cache for the
// whole text is the time read on its own; each name's path key is PathNormalize's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/PathKeyBuffer.h"
#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/LauncherOwnFile.h"
#include "patch/ListLine.h"
#include "patch/LocalHourCache.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "tests/patch_lists/FuzzQuietReport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  patch_lists::QuietReportInTempFolder();
  return 0;
}

namespace {

void CheckLinesSplitAsTinystr(std::string_view text) {
  patch::TextLineReader lines(text, patch::TextLineReader::kListLine);
  patch::LocalHourCache hours;
  std::string_view line;
  while (lines.Next(&line)) {
    const std::u16string wide = core::ToWide(line);
    const std::optional<patch::ListLineFields> fields = patch::ParseListLine(wide, hours);
    core::Tinystr splitter;
    const core::Tinystr copy(wide);
    const bool split = splitter.Split(copy.Text(), u':', 4);
    if (split != fields.has_value()) __builtin_trap();
    if (!split) continue;
    if (fields->name != std::u16string_view(splitter.Part(0))) __builtin_trap();
    if (fields->time != patch::ListTimeToSeconds(splitter.Part(1))) __builtin_trap();
    if (fields->size != patch::ParseListInteger(splitter.Part(2))) __builtin_trap();
    if (fields->crc != patch::ParseListNumber(splitter.Part(3))) __builtin_trap();
    core::Tinystr key(fields->name);
    key.PathNormalize();
    if (std::u16string_view(key.Text()) !=
        std::u16string_view(core::PathKeyBuffer(fields->name).Text())) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  patch::FileListMap map;
  std::vector<patch::Cause> refused;
  const bool isList = patch::ParseFileListText(map, text, &refused);
  if (static_cast<size_t>(map.Count()) > size / 4 + 1) __builtin_trap();
  // Text that reads as no list holds no entry; every refusal is bad data naming its entry.
  if (!isList && (map.Count() != 0 || !refused.empty())) __builtin_trap();
  for (const patch::Cause& cause : refused) {
    if (cause.kind != patch::CauseKind::kBadData || cause.what.empty()) __builtin_trap();
  }
  for (patch::FILELIST* entry : map.Entries()) {
    if (entry->name.Length() == 0 || !patch::IsSafeGamePath(entry->name.View())) __builtin_trap();
    if (!patch::LauncherOwnFile(entry->name.View()).empty() &&
        !patch::IsSelfUpdateEntry(entry->name.View())) {
      __builtin_trap();
    }
    if (map.Find(entry->name.Text()) != entry) __builtin_trap();
  }
  CheckLinesSplitAsTinystr(text);
  return 0;
}
