#include "patch/DeleteList.h"

#include <string>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "patch/ListLine.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr size_t kMaxHistoryBytes = 16u << 20;

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                  static_cast<uint8_t>(bytes[i + 1]) << 8);
  }
  return text;
}

std::string EncodeUtf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// True when the history records `crc`; a missing history is created empty.
bool AppliedBefore(uint32_t crc) {
  const std::string path = core::ToNarrow(kDeleteHistoryFile);
  std::string history;
  if (platform::ReadFileBytes(path, &history, kMaxHistoryBytes)) {
    return DeleteHistoryHolds(history, crc);
  }
  if (platform::GetPathKind(path) == platform::PathKind::kMissing) {
    platform::File::Open(path, platform::File::Mode::kWrite);
  }
  return false;
}

void RecordApplied(uint32_t crc) {
  const std::string line = EncodeUtf16Le(core::FormatString(u"%ul\r\n", crc));
  platform::File history =
      platform::File::Open(core::ToNarrow(kDeleteHistoryFile), platform::File::Mode::kAppend);
  if (history.IsOpen()) history.WriteAll(line.data(), line.size());
}

void RemoveListed(pack::PackCtrl* pack, std::string_view list) {
  TextLineReader lines(list, TextLineReader::kDeleteListLine);
  std::string_view line;
  while (lines.Next(&line)) {
    if (line.empty()) continue;
    const std::u16string path = core::ToWide(line);
    if (!IsSafeGamePath(path)) {
      report::WriteSessionReport(u"Unsafe path in delete list skipped: %s", path);
      continue;
    }
    if (pack != nullptr && pack->FileRemove(path.c_str(), u".\\pkg")) {
      report::WriteSessionReport(u"Remove Pack File[%s]", path);
    } else if (platform::RemoveFile(line) == 0) {
      report::WriteSessionReport(u"Remove Raw File[%s]", path);
    }
  }
}

}  // namespace

bool DeleteHistoryHolds(std::string_view history, uint32_t crc) {
  const std::u16string text = DecodeUtf16Le(history);
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(u'\n', from);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line(text.data() + from, end - from);
    if (!line.empty() && line != u"\r" && ParseListNumber(line) == crc) return true;
    from = end + 1;
  }
  return false;
}

void ApplyDeleteList(pack::PackCtrl* pack) {
  std::string list;
  const bool readable = ReadTextFile(kDeleteListFile, &list);
  const uint32_t crc = readable ? core::CCrc32().Crc32cBuffer(list.data(), list.size()) : 0;
  if (AppliedBefore(crc)) return;
  RecordApplied(crc);
  if (readable) RemoveListed(pack, list);
  report::WriteSessionReport(u"---------------------------------------------------");
}

}  // namespace patch
