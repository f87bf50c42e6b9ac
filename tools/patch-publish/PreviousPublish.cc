/*
 * Rebuilds the file table of an earlier publish from its packaged lists, so that later lookups can
 * offer old packages for reuse. Load follows version.txt to a data directory and passes it to
 * LoadDataDir, which unpacks both lists with ReadListPackage and merges them into one map by path
 * key. Find then answers from that map and checks the disk for the package. A failed load leaves
 * the map without entries from the failed directory.
 */
#include "tools/patch-publish/PreviousPublish.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/PackageFormat.h"
#include "pack/PkgFileInfo.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "tools/patch-publish/GameScan.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxListBytes = 256u << 20;

bool ReadFirstLine(const fs::path& path, std::string* line) {
  std::ifstream in(path, std::ios::binary);
  // Two bytes more than the longest line leave room for its line end. A shorter file puts the
  // stream in a failed state, which is expected; gcount gives what was really read.
  std::string text(patch::TextLineReader::kVersionLine + 2, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  patch::TextLineReader lines(text, patch::TextLineReader::kVersionLine);
  std::string_view first;
  if (!lines.Next(&first)) return false;
  *line = first;
  return true;
}

}  // namespace

bool ReadListPackage(const fs::path& package, std::string* text) {
  std::ifstream in(package, std::ios::binary);
  uint8_t head[pack::package_format::kStreamOffset];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  pack::PkgFileInfo record;
  pack::RecordDecode(head + pack::package_format::kRecordOffset, &record);
  // The size comes from the package's own header, so it is bounded before that much memory is
  // allocated.
  if (record.size > kMaxListBytes) return false;
  text->assign(record.size, '\0');
  const std::u16string folder = core::ToWide(package.parent_path().string() + "/");
  const std::u16string name = core::ToWide(package.filename().string());
  pack::PackCtrl ctrl;
  uint32_t crc = 0;
  return ctrl.PackedFileLoad(folder.c_str(), reinterpret_cast<uint8_t*>(text->data()), record.size,
                             name.c_str(), nullptr, 0, &crc);
}

bool PreviousPublish::Load(const fs::path& root, std::string_view remoteFolder, std::string* note) {
  const fs::path versionFolder = VersionFolder(root, remoteFolder);
  std::string line;
  if (!ReadFirstLine(versionFolder / kVersionFile, &line)) {
    *note = "no previous publish: every package is made anew";
    return false;
  }
  // A leading "/" has to go: std::filesystem's `/` operator drops everything to the left of an
  // absolute path, so `root` and `remoteFolder` would be lost.
  const std::string_view relative = std::string_view(line).substr(line.starts_with('/') ? 1 : 0);
  std::error_code ec;
  // The path check comes first, so a line that fails it is never looked up on disk.
  if (!patch::IsSafeGamePath(core::ToWide(relative)) ||
      !fs::is_directory(root / remoteFolder / relative, ec)) {
    *note = "the previous version line \"" + line + "\" names no data directory here";
    return false;
  }
  return LoadDataDir(root / remoteFolder / relative, note);
}

bool PreviousPublish::LoadDataDir(const fs::path& dataDir, std::string* note) {
  m_dataDir = dataDir;
  // Cleared before reading and filled only after both lists are parsed, so a failure leaves no
  // entries from an earlier load or from half a publish.
  m_entries.clear();
  patch::FileListMap lists;
  // The order matters: both lists go into the same map, and the translate list must come second to
  // override the main one.
  for (const char* list : {kMainListName, kTranslateListName}) {
    std::string text;
    if (!ReadListPackage(m_dataDir / ("_" + std::string(list)), &text)) {
      *note = "the previous lists in " + m_dataDir.string() + " cannot be read";
      return false;
    }
    patch::ParseFileListText(lists, text);
  }
  for (const patch::FILELIST* entry : lists.Entries()) {
    // Copied into plain values because `lists`, which the entries belong to, ends with this
    // function.
    PreviousEntry previous;
    previous.name = core::ToNarrow(entry->name.View());
    previous.time = entry->time;
    previous.size = entry->size;
    previous.crc = entry->crc;
    previous.package = m_dataDir / ServerPathOf(PackageRemotePath(previous.name));
    m_entries[PathKeyOf(previous.name)] = previous;
  }
  return true;
}

std::optional<PreviousEntry> PreviousPublish::Find(std::string_view name) const {
  const auto found = m_entries.find(PathKeyOf(name));
  // The key ignores letter case but the name must match exactly: with "Data\A.txt" stored,
  // "data\a.txt" finds nothing, so a file renamed only in case isn't given the old package.
  if (found == m_entries.end() || found->second.name != name) return std::nullopt;
  std::error_code ec;
  // Tested at each call, not while loading, so an entry whose package is gone stays in Entries()
  // but is not offered for reuse.
  if (!fs::is_regular_file(found->second.package, ec)) return std::nullopt;
  return found->second;
}

}  // namespace publish
