#include "patch/FileLists.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/LauncherOwnFile.h"
#include "patch/ListLine.h"
#include "patch/PatchNotification.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {

namespace {

// A list line in UTF-16: ASCII lines (nearly all) are widened into `area` (TextLineReader's
// pieces fit), other lines converted into `converted`.
std::u16string_view WideLine(std::string_view line, char16_t (&area)[TextLineReader::kListLine],
                             std::u16string* converted) {
  if (line.size() <= std::size(area)) {
    size_t i = 0;
    for (; i < line.size() && static_cast<unsigned char>(line[i]) < 0x80; ++i) area[i] = line[i];
    if (i == line.size()) return {area, i};
  }
  *converted = core::ToWide(line);
  return *converted;
}

}  // namespace

bool ParseFileListText(FileListMap& map, std::string_view text, std::vector<Cause>* refused,
                       OwnFileRule ownFiles) {
  TextLineReader lines(text, TextLineReader::kListLine);
  std::string_view line;
  LocalHourCache hours;
  char16_t area[TextLineReader::kListLine];
  std::u16string converted;
  bool textSeen = false;
  bool entrySeen = false;
  auto refuse = [refused](Cause cause) {
    if (refused != nullptr) refused->push_back(std::move(cause));
  };
  while (lines.Next(&line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    // Markup where a name belongs: the text is a page, not a list.
    if (!textSeen && line[first] == '<') return false;
    textSeen = true;
    const std::optional<ListLineFields> fields =
        ParseListLine(WideLine(line, area, &converted), hours);
    if (!fields || fields->name.empty()) continue;
    entrySeen = true;
    if (!IsSafeGamePath(fields->name)) {
      report::WriteSessionReport(u"Unsafe file name in list refused: %s",
                                 EscapedForLog(fields->name));
      refuse({CauseKind::kBadData, EscapedForLog(fields->name),
              "a name that would leave the game folder: the list may not install it"});
      continue;
    }
    // The one decision on an own file named by a list.
    if (ownFiles == OwnFileRule::kRefused && IsRefusableOwnFile(fields->name)) {
      report::WriteSessionReport(u"The launcher's own file in list refused: %s",
                                 EscapedForLog(fields->name));
      refuse(OwnFileRefusal(fields->name, OwnFileSource::kFileList));
      continue;
    }
    // A size that is no exact 32-bit count (beyond 4 GiB, negative, not a number) is never
    // cut down into another one: the entry is refused before anything is allocated for it.
    if (!fields->sizeExact) {
      report::WriteSessionReport(u"Size out of range in list, entry refused: %s",
                                 EscapedForLog(fields->name));
      refuse({CauseKind::kBadData, EscapedForLog(fields->name),
              "its listed size is no byte count of 0 to 2147483647"});
      continue;
    }
    map.Insert(fields->name, fields->size, fields->time, fields->crc);
  }
  return entrySeen || !textSeen;
}

bool ParseFileList(FileListMap& map, std::u16string_view path, std::vector<Cause>* refused,
                   OwnFileRule ownFiles) {
  std::string text;
  if (!ReadTextFile(path, &text)) return false;
  ParseFileListText(map, text, refused, ownFiles);
  return true;
}

void ForgetInstalledState() {
  core::FileMgr::FileAttrClear(kMainOldList);
  platform::RemoveFile(core::ToNarrow(kMainOldList));
}

void LoadForcedListText(core::TinyMap<void*>& forced, std::string_view text) {
  TextLineReader lines(text, TextLineReader::kForcedLine);
  std::string_view line;
  while (lines.Next(&line)) {
    if (line.empty() || line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
    core::Tinystr key(core::ToWide(line));
    key.PathNormalize();
    forced.FindOrInsert(key.Text());
  }
}

void LoadForcedList(core::TinyMap<void*>& forced) {
  std::string text;
  if (ReadTextFile(kForcedListFile, &text)) LoadForcedListText(forced, text);
}

}  // namespace patch
