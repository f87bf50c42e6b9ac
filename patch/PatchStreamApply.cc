// Storing a large file from its package's file for CPatchEngine, in the order every store
// keeps: the bytes go where the file belongs while the decode proves them (the split's end,
// or a temporary under "new_gamedata"), and only a package that passed every check claims
// them: the pack's record, or the rename over the installed copy. Anything else cuts the split
// back or deletes the temporary (PackageFileStore).
#include <cerrno>
#include <string>

#include "core/Deployment.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "pack/PackageCipherRule.h"
#include "patch/CPatchEngine.h"
#include "patch/FileLists.h"
#include "patch/InstalledFileMode.h"
#include "patch/NotStoredCause.h"
#include "patch/PackageFileStore.h"
#include "patch/PackageUnpack.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {

bool CPatchEngine::ApplyStreamed(std::u16string_view name, uint32_t crc, int32_t size, int64_t time,
                                 bool inPack, const DecodedPackage& handed) {
  const std::u16string unpacked = UnpackedPath(m_WorkPrefix, name);
  PackageJob job;
  job.arrived = true;
  // The key is the one the loose path has always deciphered with.
  if (pack::PackageEnciphered(unpacked)) job.password = core::Deployment().dataPackagePassword;
  job.expectedCrc = crc;
  job.length = static_cast<uint32_t>(size);
  job.digests = m_Release.Record() != nullptr;
  if (!inPack) {
    core::Tinystr workFolder, workDrive, workFile;
    core::FileMgr::PathSplit(unpacked.c_str(), &workFolder, &workDrive, &workFile);
    core::FileMgr().DirCreate(workFolder.Text());
  }
  PackageFileStore store(m_Pack, &m_Control.StopFlag());
  const DecodedPackage decoded =
      store.Decode(handed.keptFile, job,
                   inPack ? PackageFileStore::Target::kPack : PackageFileStore::Target::kLoose,
                   core::ToNarrow(unpacked));
  // A stop mid-way claims nothing and leaves the package for the next start.
  if (store.Stopped()) return false;
  // Handed to be stored: a kill from here on leaves nothing a later session uses of it.
  platform::RemoveFile(handed.keptFile);
  if (store.WriteError() != 0) {
    store.Abandon();
    StoreFailed(name, store.WriteError(), inPack);
    return false;
  }
  if (!ProvePackage(name, crc, size, inPack, decoded)) return false;

  if (inPack) {
    std::u16string key(name);
    if (!key.empty() && key.front() == u'\\') key.erase(0, 1);
    m_Pack.FileRemove(key.c_str(), u".\\pkg");
    if (!store.CommitToPack(job.length, crc, key.c_str(), time)) {
      StoreFailed(name, errno, true);
      return false;
    }
    report::WriteSessionReport(u"Add File To Pack %s \tcrc:0x%08x,%lu", key, crc, crc);
  } else {
    core::Tinystr key(name);
    key.PathNormalize();
    const FILELIST* claimed = g_OldFileList.Find(key.Text());
    const bool repair = claimed != nullptr && claimed->crc == crc;
    const std::string& start = store.LooseStart();
    platform::File& out = store.Loose();
    if (!out.SetPermissions(InstalledFileMode(name, reinterpret_cast<const uint8_t*>(start.data()),
                                              start.size())) ||
        (repair && !out.DataSync()) || !out.Close()) {
      const int error = out.Error() != 0 ? out.Error() : EIO;
      store.Abandon();
      StoreFailed(name, error, false);
      return false;
    }
    store.LooseTaken();
    if (!PlaceUnpacked(name, unpacked, crc, time)) return false;
  }
  m_Result.SetState(SessionState::kOk);
  return true;
}

}  // namespace patch
