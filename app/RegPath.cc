/*
 * Turns a small text file into the list of registry values to write. ReadRegPathFile picks the
 * name and loads the bytes. ParseRegPath widens them, cuts them into pieces and splits each piece
 * at "=" and, when the key matches, its second field at ",".
 */
#include "app/RegPath.h"

#include <algorithm>

#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace app {

std::string RegPathFileName() {
  return platform::GetPathKind("./idc.ini") == platform::PathKind::kMissing ? "./regpath.ini"
                                                                            : "./regpath_1.ini";
}

std::vector<RegPathEntry> ParseRegPath(std::string_view text) {
  // Text mode: CR LF reads as LF.
  std::u16string wide = core::ToWide(text);
  std::u16string lines;
  lines.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    // A CR that no LF follows stays in the text. Dropping the others first means they do not count
    // towards the piece length.
    if (wide[i] == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') continue;
    lines.push_back(wide[i]);
  }

  std::vector<RegPathEntry> entries;
  core::Tinystr splitter;
  core::Tinystr value;
  std::u16string_view rest = lines;
  while (!rest.empty()) {
    // One read: up to the line break (kept) or kRegPathLineUnits units.
    const size_t newline = rest.substr(0, kRegPathLineUnits).find(u'\n');
    const size_t take = newline == std::u16string_view::npos
                            ? std::min(rest.size(), kRegPathLineUnits)
                            : newline + 1;
    // Copied because Split is given a NUL-terminated text, which a view into the middle of the
    // file is not.
    std::u16string line(rest.substr(0, take));
    rest.remove_prefix(take);
    if (!line.empty() && line.back() == u'\n') line.pop_back();

    if (!splitter.Split(line.c_str(), u'=', 2) ||
        std::u16string_view(splitter.Part(0)) != u"key_value") {
      continue;
    }
    // This needs a second splitter, because its input is a part still held by the first.
    if (!value.Split(splitter.Part(1), u',', 2)) continue;
    entries.push_back({value.Part(0), value.Part(1)});
  }
  return entries;
}

bool ReadRegPathFile(std::vector<RegPathEntry>* entries) {
  std::string text;
  if (!platform::ReadFileBytes(RegPathFileName(), &text, kMaxRegPathBytes)) return false;
  for (RegPathEntry& entry : ParseRegPath(text)) entries->push_back(std::move(entry));
  return true;
}

}  // namespace app
