// Fetching and storing one file for CPatchEngine: download the "_"-prefixed package into
// "new_gamedata", unpack it (into memory for the pack, onto disk for a loose file), prove it
// with the listed CRC-32C, then store it. The installed copy is replaced only after the check.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "patch/FileLists.h"
#include "patch/PackageUnpack.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr char16_t kWorkFolder[] = u"new_gamedata";
constexpr size_t kSystemErrorText = 2047;

std::string Narrow(std::u16string_view text) {
  return core::ToNarrow(text);
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

void ClearAndRemove(const std::u16string& path) {
  core::FileMgr::FileAttrClear(path.c_str());
  platform::RemoveFile(Narrow(path));
}

// Replaces `target` by `from` in one step. A read-only target is refused as the system refuses
// to replace it there: the player's protection of a file is kept.
int MoveReplacing(const std::u16string& from, const std::u16string& target) {
  const platform::PathInfo info = platform::GetPathInfo(Narrow(target));
  if (info.kind == platform::PathKind::kFile && info.readOnly) return EACCES;
  return platform::RenameFile(Narrow(from), Narrow(target));
}

}  // namespace

bool CPatchEngine::FetchAndApply(std::u16string_view name, int32_t size, uint32_t crc, int64_t time,
                                 bool inPack) {
  if (ApplyFile(name, crc, size, time, inPack)) {
    FILELIST stored;
    stored.size = size;
    stored.time = time;
    stored.name.Assign(name);
    stored.crc = crc;
    g_OldFileList.Insert(stored);
    return true;
  }
  if (!m_StopRequested.load()) {
    std::u16string text(name);
    text += m_Strings.GetText(u"IDS_DOWNLOAD_ERR");
    m_Host.ShowMessageBox({Narrow(text), "UpgradeClient:", platform::MessageButtons::kOk,
                           platform::MessageIcon::kError, platform::MessageAnswer::kOk});
  }
  // The next session compares every file again.
  m_FileFailed = true;
  platform::RemoveFile(Narrow(m_WorkPrefix + kMainOldList));
  return false;
}

bool CPatchEngine::ApplyFile(std::u16string_view name, uint32_t crc, int32_t size, int64_t time,
                             bool inPack) {
  const core::Tinystr nameText(name);
  core::Tinystr folder, drive, file;
  core::FileMgr::PathSplit(nameText.Text(), &folder, &drive, &file);
  const std::u16string remote = core::FormatString(u"%s_%s", folder, file);
  const std::u16string workFolder =
      m_WorkPrefix + kWorkFolder + u"\\" + std::u16string(folder.View());
  const std::u16string package = workFolder + u"_" + std::u16string(file.View());
  const std::u16string unpacked = UnpackedPath(m_WorkPrefix, name);
  core::FileMgr().DirCreate(workFolder.c_str());

  if (size < 0) return false;
  if (!m_Client.Download(name, remote, package, static_cast<uint32_t>(size))) return false;
  if (m_StopRequested.load()) {
    StopCheck();
    return false;
  }

  uint32_t packageCrc = 0;
  const uint32_t length = static_cast<uint32_t>(size);
  if (!inPack) {
    if (!UnpackToDisk(m_Pack, unpacked, crc, &packageCrc)) {
      m_State = kStateUnpackFailed;
      report::WriteSessionReport(u"%s %s File Decompress toDisk Error webcrc:%lu headcrc:%lu", u"",
                                 unpacked, crc, packageCrc);
      return false;
    }
  } else {
    m_PackBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    if (!m_PackBuffer ||
        !UnpackToMemory(unpacked, m_PackBuffer.get(), length + 1, crc, &packageCrc)) {
      m_State = kStateUnpackFailed;
      m_PackBuffer.reset();
      report::WriteSessionReport(u"%s %s File Decompress Error toPack webcrc:%lu headcrc:%lu", u"",
                                 unpacked, crc, packageCrc);
      return false;
    }
  }
  ClearAndRemove(package);

  uint32_t computed = 0;
  if (inPack) {
    computed = core::CCrc32().Crc32cBuffer(m_PackBuffer.get(), length);
  } else {
    core::CCrc32().Crc32cFile(Narrow(unpacked), &computed);
  }
  if (computed != crc) {
    m_State = kStateChecksum;
    const std::u16string text =
        core::FormatString(u"%s file:%s CRC:%lu checksum error (%d != %d)\n",
                           m_Strings.GetText(u"IDS_SENDMAIL"), name, computed, crc, computed);
    m_Host.ShowMessageBox({Narrow(text), "UpgradeClient", platform::MessageButtons::kOk,
                           platform::MessageIcon::kNone, platform::MessageAnswer::kOk});
    report::WriteSessionReport(u"%s", text);
    m_PackBuffer.reset();
    return false;
  }

  const bool stored = inPack ? StoreInPack(name, m_PackBuffer.get(), length, time)
                             : StoreOnDisk(name, unpacked, crc, time);
  m_PackBuffer.reset();
  if (!stored) return false;
  m_State = kStateOk;
  return true;
}

bool CPatchEngine::StoreInPack(std::u16string_view name, const uint8_t* data, uint32_t size,
                               int64_t time) {
  std::u16string key(name);
  if (!key.empty() && key.front() == u'\\') key.erase(0, 1);
  m_Pack.FileRemove(key.c_str(), u".\\pkg");
  if (!m_Pack.FileAdd(data, size, key.c_str(), time)) {
    const int error = errno;
    report::WriteSessionReport(u"%sAdd File to GamePack fail", name);
    ShowSystemError(error, name);
    return false;
  }
  if (!Contains(key, u"map.nif")) {
    const uint32_t crc = core::CCrc32().Crc32cBuffer(data, size);
    report::WriteSessionReport(u"Add File To Pack %s \tcrc:0x%08x,%lu", key, crc, crc);
  }
  return true;
}

bool CPatchEngine::StoreOnDisk(std::u16string_view name, const std::u16string& unpacked,
                               uint32_t crc, int64_t time) {
  std::u16string target = m_WorkPrefix + std::u16string(name);
  for (char16_t& c : target) c = c == u'/' ? u'\\' : c;
  core::Tinystr folder, drive, file;
  core::FileMgr::PathSplit(target.c_str(), &folder, &drive, &file);
  if (folder.Length() > 0) core::FileMgr().DirCreate(folder.Text());
  const int error = MoveReplacing(unpacked, target);
  if (error != 0) {
    report::WriteSessionReport(u"%s%s", name, m_Strings.GetText(u"IDS_FILEMOVE_FAILED"));
    ShowSystemError(error, name);
    return false;
  }
  platform::SetWriteTime(Narrow(target), time);
  if (!Contains(unpacked, u"map.nif")) {
    report::WriteSessionReport(u"Add File To Disk %s \tcrc:0x%08x,%lu", target, crc, crc);
  }
  return true;
}

bool CPatchEngine::UnpackToMemory(std::u16string_view unpackedPath, uint8_t* buffer,
                                  uint32_t capacity, uint32_t expectedCrc, uint32_t* packageCrc) {
  const size_t cut = unpackedPath.find_last_of(u"\\/");
  const std::u16string folder(
      unpackedPath.substr(0, cut == std::u16string_view::npos ? 0 : cut + 1));
  const std::u16string packageName =
      u"_" + std::u16string(unpackedPath.substr(cut == std::u16string_view::npos ? 0 : cut + 1));
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  const bool withPassword = PackageNeedsPassword(unpackedPath);
  return m_Pack.PackedFileLoad(folder.empty() ? u".\\" : folder.c_str(), buffer, capacity,
                               packageName.c_str(), withPassword ? password.c_str() : nullptr,
                               expectedCrc, packageCrc);
}

void CPatchEngine::ShowSystemError(int error, std::u16string_view name) {
  std::string text = std::strerror(error);
  text += Narrow(core::FormatString(u"%s", name));
  if (text.size() > kSystemErrorText) text.resize(kSystemErrorText);
  m_Host.ShowMessageBox({text, "Error", platform::MessageButtons::kOk,
                         platform::MessageIcon::kInformation, platform::MessageAnswer::kOk});
}

}  // namespace patch
