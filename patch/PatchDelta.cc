// The deltas of a session for CPatchEngine: which files can come as a delta against the bytes
// installed now instead of as their package, and those bytes. The delta index is fetched once,
// before the files, only when some file is to be fetched; a server without one, an index that
// does not parse or names a file the list does not, and under a signed release an index whose
// signature (patch/DeltaIndexSignature.h) does not verify with the record's key, fetch every
// file as its package.
#include <optional>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "patch/DeltaCodec.h"
#include "patch/DeltaIndexSignature.h"
#include "patch/FileLists.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

// The one normalized form under which a name is looked up in the new file list, in the pack and on
// disk, so the three lookups agree on which file they mean.
core::Tinystr KeyOf(std::u16string_view name) {
  core::Tinystr key(name);
  key.PathNormalize();
  return key;
}

}  // namespace

// Returns either the whole checked index or an empty one: a single bad entry drops every delta,
// and the session goes on with packages.
DeltaIndex CPatchEngine::LoadDeltaIndex() {
  DeltaIndex index;
  const std::u16string folder = m_WorkPrefix + u"new_gamedata\\";
  core::FileMgr().DirCreate(folder.c_str());
  const std::u16string local = folder + kDeltaIndexName;
  // Removed before the download so that a copy left by an earlier session cannot be read as this
  // one's, and again afterwards because only `text` is used from there on.
  platform::RemoveFile(core::ToNarrow(local));
  std::string text;
  const bool fetched =
      m_Client.Download(kDeltaIndexName, kDeltaIndexName, local, 0) && ReadTextFile(local, &text);
  platform::RemoveFile(core::ToNarrow(local));
  if (!fetched) return index;
  std::string problem;
  if (const ReleaseRecord* record = m_Release.Record(); record != nullptr) {
    // The signature is checked over the raw text before it is parsed. Without a record `problem`
    // stays empty and the index is used unsigned.
    problem = CheckDeltaIndexSignature(FetchDeltaIndexSignature(), record->DataDir(), text,
                                       record->Key());
  }
  DeltaIndex parsed;
  if (problem.empty()) problem = ParseDeltaIndex(text, &parsed);
  for (size_t i = 0; problem.empty() && i < parsed.entries.size(); ++i) {
    const DeltaEntry& delta = parsed.entries[i];
    const FILELIST* listed = g_NewFileList.Find(KeyOf(core::ToWide(delta.name)).Text());
    // The lookup goes by normalized key, so it can find an entry spelled differently. The exact
    // comparison refuses that, because ChooseDelta later asks for deltas under the list's own
    // spelling.
    if (listed == nullptr || core::ToNarrow(listed->name.View()) != delta.name) {
      problem = "line " + std::to_string(i + 2) + ": names a file not in the list";
    }
  }
  if (!problem.empty()) {
    report::WriteSessionReport(u"Delta index refused, %s: every file comes as its package",
                               core::ToWide(problem));
    // Returns the untouched `index`, not `parsed`, which may already hold entries from before the
    // problem.
    return index;
  }
  return parsed;
}

// Tells whether at least one file to fetch has something installed that a delta could start from.
// It looks at presence only; sizes and checksums are left to ChooseDelta. Each `fetch.index` is a
// position in g_NewFileList, so the list must not change after the fetches were planned.
bool CPatchEngine::AnyInstalled(const std::vector<PendingFetch>& fetches) {
  for (const PendingFetch& fetch : fetches) {
    const core::Tinystr key = KeyOf(g_NewFileList.Entries()[fetch.index]->name.View());
    if (fetch.inPack) {
      const pack::PkgFileInfo* packed = m_Pack.FileFind(key.Text());
      if (packed != nullptr && !packed->IsDeleted()) return true;
    } else if (platform::GetPathInfo(core::ToNarrow(key.View())).kind ==
               platform::PathKind::kFile) {
      return true;
    }
  }
  return false;
}

// Relies on LoadDeltaIndex having created the new_gamedata folder. Nullopt means the signature
// could not be fetched or read, which stays distinct from a fetched but empty one.
std::optional<std::string> CPatchEngine::FetchDeltaIndexSignature() {
  const std::u16string local = m_WorkPrefix + u"new_gamedata\\" + kDeltaIndexSignatureName;
  platform::RemoveFile(core::ToNarrow(local));
  std::string text;
  const bool fetched =
      m_Client.Download(kDeltaIndexSignatureName, kDeltaIndexSignatureName, local, 0) &&
      ReadTextFile(local, &text);
  platform::RemoveFile(core::ToNarrow(local));
  if (!fetched) return std::nullopt;
  return text;
}

std::optional<ReleaseEntry> CPatchEngine::SignedEntry(const FILELIST& entry) const {
  const ReleaseRecord* record = m_Release.Record();
  // Nullopt here means the session has no record, and says nothing about the file itself.
  if (record == nullptr) return std::nullopt;
  return record->Find(entry.name.View());
}

// Picks the delta whose base matches the installed file in both size and CRC, or null when the
// file must come as its package. The result belongs to `deltas`, which must outlive its use.
const DeltaEntry* CPatchEngine::ChooseDelta(const DeltaIndex& deltas, const FILELIST& entry,
                                            bool inPack) {
  if (entry.size < 0 || static_cast<uint64_t>(entry.size) > kMaxDeltaFile) return nullptr;
  const std::vector<const DeltaEntry*> offered = deltas.ForName(core::ToNarrow(entry.name.View()));
  if (offered.empty()) return nullptr;
  const core::Tinystr key = KeyOf(entry.name.View());
  uint64_t size = 0;
  uint32_t crc = 0;
  if (inPack) {
    const pack::PkgFileInfo* packed = m_Pack.FileFind(key.Text());
    if (packed == nullptr || packed->IsDeleted()) return nullptr;
    // Size and checksum come from the pack's own entry, without reading the data; ReadDeltaBase
    // later checks the actual bytes.
    size = packed->size;
    crc = packed->crc;
  } else {
    const std::string path = core::ToNarrow(key.View());
    const platform::PathInfo info = platform::GetPathInfo(path);
    if (info.kind != platform::PathKind::kFile) return nullptr;
    size = static_cast<uint64_t>(info.size);
    // With bases of 1000 and 2000 bytes offered and 1500 installed, `sized` stays false and the
    // file is never hashed.
    bool sized = false;
    for (const DeltaEntry* delta : offered) sized = sized || delta->baseSize == size;
    // Read only when a delta starts from a file of this size.
    if (!sized || core::CCrc32().Crc32cFile(path, &crc) != core::CCrc32::kFileOk) return nullptr;
  }
  for (const DeltaEntry* delta : offered) {
    if (delta->baseSize == size && delta->baseCrc == crc) return delta;
  }
  return nullptr;
}

// Returns an empty string on success, otherwise a cause worded to fit NoteDeltaFallback. `base` is
// resized and perhaps partly filled even on failure, so its contents count only after success.
std::string CPatchEngine::ReadDeltaBase(const FILELIST& entry, bool inPack, const DeltaEntry& delta,
                                        platform::ByteBuffer* base) {
  const core::Tinystr key = KeyOf(entry.name.View());
  base->resize(delta.baseSize);
  bool read = false;
  if (inPack) {
    const pack::PkgFileInfo* packed = m_Pack.FileFind(key.Text());
    // The size is compared before reading because the buffer was sized from the delta, not from
    // the pack entry.
    read = packed != nullptr && !packed->IsDeleted() && packed->size == delta.baseSize &&
           m_Pack.FileRead(packed, base->data(), static_cast<uint32_t>(base->size()));
  } else {
    platform::File file =
        platform::File::Open(core::ToNarrow(key.View()), platform::File::Mode::kRead);
    read = file.IsOpen() && file.Size() == static_cast<int64_t>(delta.baseSize) &&
           file.Read(base->data(), base->size()) == static_cast<int64_t>(base->size());
  }
  if (!read) return "the installed file cannot be read";
  // Hashes the bytes now in memory, since a loose file can have changed since ChooseDelta and a
  // pack entry was matched only by its recorded checksum.
  if (core::CCrc32().Crc32cBuffer(base->data(), base->size()) != delta.baseCrc) {
    return "the installed file is not the delta's base";
  }
  return "";
}

// Only reports the fallback; fetching the package is left to the caller. The session report always
// gets the line, the notice stream only when one is set.
void CPatchEngine::NoteDeltaFallback(std::u16string_view name, std::string_view cause) {
  report::WriteSessionReport(u"Delta of %s not used (%s): fetching its package", name,
                             core::ToWide(cause));
  if (m_NoticeStream != nullptr) {
    m_Host.PrintLine(m_NoticeStream, "Launcher: delta of " + EscapedForLog(core::ToNarrow(name)) +
                                         " not used (" + std::string(cause) +
                                         "): fetching its package");
  }
}

}  // namespace patch
