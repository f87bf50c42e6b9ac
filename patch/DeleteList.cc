#include "patch/DeleteList.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "patch/LauncherOwnFile.h"
#include "patch/ListLine.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FolderSyncBatch.h"
#include "platform/GamePath.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr size_t kMaxHistoryBytes = 16u << 20;

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // A single byte left over at the end is dropped. The casts to uint8_t keep a byte of 0x80 or
  // more from being sign-extended over the other half; the bytes 0x31 0x00 give the digit 1.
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
bool AppliedBefore(uint32_t crc, std::string* history) {
  const std::string path = core::ToNarrow(kDeleteHistoryFile);
  if (platform::ReadFileBytes(path, history, kMaxHistoryBytes)) {
    return DeleteHistoryHolds(*history, crc);
  }
  history->clear();
  if (platform::GetPathKind(path) == platform::PathKind::kMissing) {
    platform::WriteFileAtomically(platform::ResolveGamePath(path), "", 0644);
  }
  return false;
}

// The history is replaced whole, so a crash leaves it with or without the new line, never torn.
void RecordApplied(uint32_t crc, std::string history) {
  // The l after %u is a plain letter of the line, so a CRC of 305 is stored as 305l.
  history += EncodeUtf16Le(core::FormatString(u"%ul\r\n", crc));
  platform::WriteFileAtomically(platform::ResolveGamePath(core::ToNarrow(kDeleteHistoryFile)),
                                history, 0644);
}

// Removes every listed path; true when each one is gone afterwards (removed now or absent) and
// the removals are on the disk (their folders flushed). A path that stays is named once with
// the system's reason, or as refused.
bool RemoveListed(pack::PackCtrl* pack, std::string_view list, SessionResult& result,
                  OwnFileRule ownFiles) {
  platform::FolderSyncBatch removedFrom;
  TextLineReader lines(list, TextLineReader::kDeleteListLine);
  std::string_view line;
  bool allGone = true;
  while (lines.Next(&line)) {
    if (line.empty()) continue;
    const std::u16string path = core::ToWide(line);
    if (!IsSafeGamePath(path)) {
      report::WriteSessionReport(u"Unsafe path in delete list skipped: %s", EscapedForLog(line));
      continue;
    }
    // The one decision on an own file named by the delete list.
    if (ownFiles == OwnFileRule::kRefused && !LauncherOwnFile(path).empty()) {
      report::WriteSessionReport(u"The launcher's own file in delete list refused: %s",
                                 EscapedForLog(line));
      result.Record(OwnFileRefusal(path, OwnFileSource::kDeleteList));
      allGone = false;
      continue;
    }
    if (pack != nullptr && pack->FileRemove(path.c_str(), u".\\pkg")) {
      report::WriteSessionReport(u"Remove Pack File[%s]", path);
      continue;
    }
    const int error = platform::RemoveFile(line);
    if (error == 0) {
      removedFrom.AddFolderOf(line);
      report::WriteSessionReport(u"Remove Raw File[%s]", path);
    } else if (error != ENOENT && error != ENOTDIR) {
      report::WriteSessionReport(u"Can't remove [%s]: %s", path, std::string(std::strerror(error)));
      allGone = false;
    }
  }
  // Removals from the pack count only once the index that forgets them is on disk.
  if (pack != nullptr && pack->IndexChanged() && !pack->IndexSave()) {
    report::WriteSessionReport(u"Can't save the pack index after the delete list");
    allGone = false;
  }
  return removedFrom.SyncAll() && allGone;
}

}  // namespace

bool DeleteHistoryHolds(std::string_view history, uint32_t crc) {
  const std::u16string text = DecodeUtf16Le(history);
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(u'\n', from);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line(text.data() + from, end - from);
    // Splitting at the line feed leaves the carriage return, so a blank line is "\r". Blank lines
    // are skipped so that they cannot pass for the CRC 0 of an unreadable list.
    if (!line.empty() && line != u"\r" && ParseListNumber(line) == crc) return true;
    from = end + 1;
  }
  return false;
}

bool ApplyDeleteList(pack::PackCtrl* pack, SessionResult& result, OwnFileRule ownFiles,
                     const std::string* proved) {
  std::string read;
  const bool readable = proved != nullptr || ReadTextFile(kDeleteListFile, &read);
  const std::string& list = proved != nullptr ? *proved : read;
  const uint32_t crc = readable ? core::CCrc32().Crc32cBuffer(list.data(), list.size()) : 0;
  std::string history;
  if (AppliedBefore(crc, &history)) return true;
  const bool allGone = !readable || RemoveListed(pack, list, result, ownFiles);
  if (allGone) RecordApplied(crc, std::move(history));
  report::WriteSessionReport(u"---------------------------------------------------");
  return allGone;
}

}  // namespace patch
