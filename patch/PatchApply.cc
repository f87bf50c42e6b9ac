// Fetching and storing the files of a session for CPatchEngine: the packages arrive into
// memory through the transfer pool, several at once; each is unpacked in list order, proved
// with the listed CRC-32C, then stored: into the pack, or as a loose file written under
// "new_gamedata" and renamed over the installed copy. The installed copy is replaced only after
// the check.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Deployment.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "pack/PackageCipherRule.h"
#include "pack/PackageFormat.h"
#include "patch/CPatchEngine.h"
#include "patch/DeltaIndex.h"
#include "patch/FileLists.h"
#include "patch/InstalledFileMode.h"
#include "patch/KeptPackages.h"
#include "patch/NotStoredCause.h"
#include "patch/PackageFileStore.h"
#include "patch/PackageUnpack.h"
#include "patch/TransferPool.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr size_t kSystemErrorText = 2047;
// Packages and their unpacked sizes held by the decoder beyond the oldest one.
constexpr size_t kDecodeBudget = size_t{4} << 20;
// The same in a round with deltas, which hold the installed bytes and the rebuilt ones and
// encode these again for the pack: a few files at once keep the cores busy.
constexpr size_t kDeltaDecodeBudget = size_t{64} << 20;
// The least a package is (its header and record), and the least whose header the pack takes
// over, as reading a package always did.
constexpr size_t kPackageHead = pack::package_format::kStreamOffset;

// The most a kept package of a file of `size` bytes may be, as the transfers allow.
size_t PackageCap(int32_t size) {
  return static_cast<size_t>(size) * 2 + (size_t{1} << 20);
}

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

void CPatchEngine::FetchPending(const std::vector<PendingFetch>& fetches,
                                const platform::StorageFaultWatch& faults) {
  // A fresh install has no bytes a delta could start from: no index is fetched.
  const DeltaIndex deltas = AnyInstalled(fetches) ? LoadDeltaIndex() : DeltaIndex();
  if (StopCheck()) return;
  // A file whose delta did not serve comes as its package in a second round.
  std::vector<PendingFetch> fallbacks;
  FetchRound(fetches, deltas, &fallbacks, faults);
  if (!fallbacks.empty() && !StopCheck()) FetchRound(fallbacks, DeltaIndex(), nullptr, faults);
}

void CPatchEngine::FetchRound(const std::vector<PendingFetch>& fetches, const DeltaIndex& deltas,
                              std::vector<PendingFetch>* fallbacks,
                              const platform::StorageFaultWatch& faults) {
  TransferPoolLimits limits;
  limits.maxTransfers = m_Settings.maxTransfers;
  limits.maxRecvSpeed = m_Settings.maxRecvSpeed;
  // Packages past the memory budget, and those a stop or a kill would lose, wait in the kept
  // folder of "new_gamedata", on the disk they are going to anyway.
  limits.packageDigests = m_Release.Record() != nullptr;
  limits.spillFolder = PrepareKeptPackages(m_WorkPrefix, m_Client.VersionDir().View());
  const std::unordered_set<std::string> kept = KeptPackageNames(limits.spillFolder);
  TransferPool pool(m_Client, m_Host, m_Control.StopFlag(), limits);
  // The delta each file comes as, or null: its package.
  std::vector<const DeltaEntry*> chosen(fetches.size(), nullptr);
  for (size_t i = 0; i < fetches.size(); ++i) {
    const PendingFetch& fetch = fetches[i];
    const FILELIST& entry = *g_NewFileList.Entries()[fetch.index];
    // A negative size can be no file's: such an entry fails without a request.
    if (entry.size < 0) continue;
    core::Tinystr folder, drive, file;
    core::FileMgr::PathSplit(entry.name.Text(), &folder, &drive, &file);
    const std::u16string remote = core::FormatString(u"%s_%s", folder, file);
    const std::string name = KeptPackageName(remote);
    const std::string path = limits.spillFolder + "\\" + name;
    // A package an earlier session kept whole needs nothing fetched, not even a delta.
    if (kept.count(name) != 0 && KeptPackageProves(entry, path + kKeptPackageSuffix)) {
      pool.AddKept(entry.name.View(), remote, static_cast<uint32_t>(entry.size), path);
      continue;
    }
    if (fallbacks != nullptr) chosen[i] = ChooseDelta(deltas, entry, fetch.inPack);
    if (chosen[i] != nullptr) {
      pool.Add(entry.name.View(), DeltaRemotePath(core::ToWide(chosen[i]->baseVersion), remote),
               static_cast<uint32_t>(chosen[i]->deltaSize), true);
    } else {
      pool.Add(entry.name.View(), remote, static_cast<uint32_t>(entry.size));
    }
  }
  // Declared after the pool: its workers wake the pool's wait until they have ended.
  PackageDecodeAhead decoder([&pool] { pool.Wake(); });
  std::vector<uint8_t> package;
  std::string keptFile;
  std::vector<std::string> baseProblems(fetches.size());
  const bool anyDelta = std::any_of(chosen.begin(), chosen.end(),
                                    [](const DeltaEntry* delta) { return delta != nullptr; });
  const size_t budget = anyDelta ? kDeltaDecodeBudget : kDecodeBudget;
  size_t submitted = 0;
  size_t taken = 0;
  for (; taken < fetches.size(); ++taken) {
    const PendingFetch& fetch = fetches[taken];
    // Packages go to the decoder as they come, within its byte budget, until the oldest one
    // is decoded and ready to store; one at least, so a large file cannot stall the list.
    while (submitted < fetches.size() &&
           (decoder.Queued() == 0 || (decoder.QueuedBytes() < budget && !decoder.OldestReady()))) {
      const FILELIST& next = *g_NewFileList.Entries()[fetches[submitted].index];
      // A delta comes into memory; a large package may stay in its kept file.
      std::optional<Sha256Digest> digest;
      const bool arrived =
          next.size >= 0 &&
          pool.Next(&package, &digest, chosen[submitted] == nullptr ? &keptFile : nullptr);
      PackageJob job = DecodeJob(next, arrived, &package);
      job.packageDigest = digest;
      job.keptFile = std::move(keptFile);
      if (const DeltaEntry* delta = chosen[submitted]; delta != nullptr && arrived) {
        job.delta = true;
        job.deltaDigest = delta->deltaDigest;
        if (fetches[submitted].inPack) job.streamLevel = m_Pack.StreamLevel();
        if (const std::optional<ReleaseEntry> signedFile = SignedEntry(next)) {
          job.rebuiltDigest = signedFile->installed;
        }
        baseProblems[submitted] =
            ReadDeltaBase(next, fetches[submitted].inPack, *delta, &job.deltaBase);
        if (!baseProblems[submitted].empty()) job.arrived = false;
      }
      decoder.Submit(std::move(job));
      ++submitted;
    }
    // The transfers go on while the oldest package is being decoded.
    while (!decoder.OldestReady() && !m_Control.StopRequested()) pool.Service(kStopPollInterval);
    if (m_Control.StopRequested()) break;
    DecodedPackage decoded = decoder.Take();
    m_EntryIndex = fetch.index;
    const FILELIST& entry = *g_NewFileList.Entries()[fetch.index];
    if (chosen[taken] != nullptr && !decoded.decoded) {
      NoteDeltaFallback(entry.name.View(), !baseProblems[taken].empty() ? baseProblems[taken]
                                           : !decoded.arrived           ? "not fetched"
                                                                        : decoded.deltaProblem);
      fallbacks->push_back(fetch);
      continue;
    }
    FetchAndApply(entry.name.View(), entry.size, entry.crc, entry.time, fetch.inPack, decoded);
  }
  if (!StopCheck()) return;
  // A stop keeps what arrived whole; a failing disk takes nothing more.
  if (faults.First().error != 0) return;
  pool.KeepArrived();
  // What the decoder holds is next in list order: stored now, as the loop would have. A delta
  // that did not rebuild its file is left for the next start's compare.
  for (; taken < submitted; ++taken) {
    DecodedPackage decoded = decoder.Take();
    if (!decoded.arrived || faults.First().error != 0) continue;
    if (chosen[taken] != nullptr && !decoded.decoded) continue;
    m_EntryIndex = fetches[taken].index;
    const FILELIST& entry = *g_NewFileList.Entries()[fetches[taken].index];
    FetchAndApply(entry.name.View(), entry.size, entry.crc, entry.time, fetches[taken].inPack,
                  decoded);
  }
  m_PackagesKept += pool.KeptCount();
  if (m_PackagesKept > 0) {
    report::WriteSessionReportWhileStopping(u"Stopped: %d packages kept for the next start",
                                            m_PackagesKept);
  }
}

// A kept package is used only when it decodes to the listed size and CRC-32C and, under a
// release record, its package and bytes are the signed ones; one that does not is deleted.
bool CPatchEngine::KeptPackageProves(const FILELIST& entry, const std::string& path) {
  DecodedPackage decoded;
  if (entry.size > static_cast<int64_t>(PackageFileStore::kStreamedAbove)) {
    std::vector<uint8_t> none;
    PackageFileStore store(m_Pack, nullptr);
    decoded = store.Decode(path, DecodeJob(entry, true, &none), PackageFileStore::Target::kProof);
  } else if (std::string bytes; platform::ReadFileBytes(path, &bytes, PackageCap(entry.size))) {
    std::vector<uint8_t> package(bytes.begin(), bytes.end());
    std::string().swap(bytes);
    PackageDecodeAhead prover({}, 0);
    prover.Submit(DecodeJob(entry, true, &package));
    decoded = prover.Take();
  }
  const bool proved = decoded.decoded && decoded.crc == entry.crc &&
                      (m_Release.Record() == nullptr ||
                       m_Release
                           .CheckFile(entry.name.View(), static_cast<uint64_t>(entry.size),
                                      decoded.packageDigest, &decoded.dataDigest)
                           .empty());
  if (!proved) platform::RemoveFile(path);
  return proved;
}

PackageJob CPatchEngine::DecodeJob(const FILELIST& entry, bool arrived,
                                   std::vector<uint8_t>* package) const {
  PackageJob job;
  job.arrived = arrived;
  if (!arrived) return job;
  job.package.swap(*package);
  // The key is the one the loose path has always deciphered with.
  if (pack::PackageEnciphered(UnpackedPath(m_WorkPrefix, entry.name.View()))) {
    job.password = core::Deployment().dataPackagePassword;
  }
  job.expectedCrc = entry.crc;
  job.length = static_cast<uint32_t>(entry.size);
  job.digests = m_Release.Record() != nullptr;
  return job;
}

bool CPatchEngine::FetchAndApply(std::u16string_view name, int32_t size, uint32_t crc, int64_t time,
                                 bool inPack, const DecodedPackage& decoded) {
  if (decoded.keptFile.empty() ? ApplyFile(name, crc, size, time, inPack, decoded)
                               : ApplyStreamed(name, crc, size, time, inPack, decoded)) {
    if (decoded.fromDelta) ++m_DeltasUsed;
    FILELIST stored;
    stored.size = size;
    stored.time = time;
    stored.name.Assign(name);
    stored.crc = crc;
    g_OldFileList.Insert(stored);
    return true;
  }
  if (!m_Control.StopRequested()) {
    std::u16string text(name);
    text += m_Strings.GetText(u"IDS_DOWNLOAD_ERR");
    m_Host.ShowMessageBox({Narrow(text), "UpgradeClient:", platform::MessageButtons::kOk,
                           platform::MessageIcon::kError, platform::MessageAnswer::kOk});
  }
  return false;
}

bool CPatchEngine::ApplyFile(std::u16string_view name, uint32_t crc, int32_t size, int64_t time,
                             bool inPack, const DecodedPackage& decoded) {
  if (!ProvePackage(name, crc, size, inPack, decoded)) return false;
  const uint32_t length = static_cast<uint32_t>(size);
  const bool stored = inPack ? StoreInPack(name, decoded, length, crc, time)
                             : StoreOnDisk(name, UnpackedPath(m_WorkPrefix, name),
                                           decoded.data.data(), length, crc, time);
  if (!stored) return false;
  m_Result.SetState(SessionState::kOk);
  return true;
}

bool CPatchEngine::ProvePackage(std::u16string_view name, uint32_t crc, int32_t size, bool inPack,
                                const DecodedPackage& decoded) {
  if (size < 0 || !decoded.arrived) {
    NoteNotStored(NotFetchedCause(name));
    return false;
  }
  // Before anything of the package is used, even its header: the record names every byte.
  if (m_Release.Record() != nullptr) {
    const std::string problem =
        decoded.fromDelta
            ? m_Release.CheckRebuiltFile(name, static_cast<uint64_t>(size), decoded.dataDigest)
            : m_Release.CheckFile(name, static_cast<uint64_t>(size), decoded.packageDigest,
                                  decoded.decoded ? &decoded.dataDigest : nullptr);
    if (!problem.empty()) {
      const Cause refusal{CauseKind::kBadData, Narrow(name), problem};
      RefuseRelease(refusal);
      NoteNotStored(refusal);
      return false;
    }
  }
  const std::vector<uint8_t>& package = decoded.package;
  if (package.size() >= kPackageHead) m_Pack.PackageHeaderAdopt(package.data());
  if (!decoded.decoded) {
    m_Result.SetState(SessionState::kUnpackFailed);
    NoteNotStored(PackageNotDecodedCause(name, decoded.status, static_cast<uint32_t>(size)));
    report::WriteSessionReport(inPack
                                   ? u"%s %s File Decompress Error toPack webcrc:%lu headcrc:%lu"
                                   : u"%s %s File Decompress toDisk Error webcrc:%lu headcrc:%lu",
                               u"", UnpackedPath(m_WorkPrefix, name), crc, decoded.packageCrc);
    return false;
  }

  if (decoded.crc != crc) {
    m_Result.SetState(SessionState::kChecksum);
    NoteNotStored(CrcMismatchCause(name, decoded.crc, crc));
    const std::u16string text =
        core::FormatString(u"%s file:%s CRC:%lu checksum error (%d != %d)\n",
                           m_Strings.GetText(u"IDS_SENDMAIL"), name, decoded.crc, crc, decoded.crc);
    m_Host.ShowMessageBox({Narrow(text), "UpgradeClient", platform::MessageButtons::kOk,
                           platform::MessageIcon::kNone, platform::MessageAnswer::kOk});
    report::WriteSessionReport(u"%s", text);
    return false;
  }
  return true;
}

bool CPatchEngine::StoreInPack(std::u16string_view name, const DecodedPackage& decoded,
                               uint32_t size, uint32_t crc, int64_t time) {
  std::u16string key(name);
  if (!key.empty() && key.front() == u'\\') key.erase(0, 1);
  m_Pack.FileRemove(key.c_str(), u".\\pkg");
  // The worker proved the bytes and their CRC, and whether the package's stream is their
  // stored form: nothing is computed again here.
  const uint8_t* stream = !decoded.rebuiltStream.empty()    ? decoded.rebuiltStream.data()
                          : decoded.storedStreamLength != 0 ? decoded.package.data() + kPackageHead
                                                            : nullptr;
  if (!m_Pack.FileAddPackage(decoded.data.data(), size, decoded.crc, stream,
                             decoded.storedStreamLength, key.c_str(), time)) {
    StoreFailed(name, errno, true);
    return false;
  }
  if (!Contains(key, u"map.nif")) {
    report::WriteSessionReport(u"Add File To Pack %s \tcrc:0x%08x,%lu", key, crc, crc);
  }
  return true;
}

// The proved bytes are written under "new_gamedata" first and renamed over the target, so the
// installed copy is replaced in one step or not at all. Their flush waits for the session's end
// (one for all, before the "_old" lists claim them, PatchSession.cc): until then nothing trusts
// them, since the installed state names another CRC or none, and a cut leaves bytes the next
// start compares and fetches again. A repair is the exception: the installed state already
// claims this CRC, so its bytes reach the disk before the rename.
bool CPatchEngine::StoreOnDisk(std::u16string_view name, const std::u16string& unpacked,
                               const uint8_t* data, uint32_t size, uint32_t crc, int64_t time) {
  core::Tinystr workFolder, workDrive, workFile;
  core::FileMgr::PathSplit(unpacked.c_str(), &workFolder, &workDrive, &workFile);
  core::FileMgr().DirCreate(workFolder.Text());
  platform::File out = platform::File::Open(Narrow(unpacked), platform::File::Mode::kWrite);
  // The rename carries the bits over the installed copy, so a program stays runnable.
  core::Tinystr key(name);
  key.PathNormalize();
  const FILELIST* claimed = g_OldFileList.Find(key.Text());
  const bool repair = claimed != nullptr && claimed->crc == crc;
  const bool written = out.IsOpen() && out.SetPermissions(InstalledFileMode(name, data, size)) &&
                       out.WriteAll(data, size);
  // Under way at once: the flush at the session's end then waits for the last files only.
  if (written && !repair) out.StartWriteBack(0, 0);
  if (!written || (repair && !out.DataSync()) || !out.Close()) {
    const int error = out.Error() != 0 ? out.Error() : EIO;
    ClearAndRemove(unpacked);
    StoreFailed(name, error, false);
    return false;
  }
  return PlaceUnpacked(name, unpacked, crc, time);
}

bool CPatchEngine::PlaceUnpacked(std::u16string_view name, const std::u16string& unpacked,
                                 uint32_t crc, int64_t time) {
  std::u16string target = m_WorkPrefix + std::u16string(name);
  for (char16_t& c : target) c = c == u'/' ? u'\\' : c;
  core::Tinystr folder, drive, file;
  core::FileMgr::PathSplit(target.c_str(), &folder, &drive, &file);
  if (folder.Length() > 0) core::FileMgr().DirCreate(folder.Text());
  const int error = MoveReplacing(unpacked, target);
  if (error != 0) {
    ClearAndRemove(unpacked);
    StoreFailed(name, error, false);
    return false;
  }
  m_LooseFilesRenamed = true;
  platform::SetWriteTime(Narrow(target), time);
  if (!Contains(unpacked, u"map.nif")) {
    report::WriteSessionReport(u"Add File To Disk %s \tcrc:0x%08x,%lu", target, crc, crc);
  }
  return true;
}

void CPatchEngine::StoreFailed(std::u16string_view name, int error, bool inPack) {
  if (inPack) {
    report::WriteSessionReport(u"%sAdd File to GamePack fail", name);
  } else {
    report::WriteSessionReport(u"%s%s", name, m_Strings.GetText(u"IDS_FILEMOVE_FAILED"));
  }
  ShowSystemError(error, name);
  NoteNotStored(NotWrittenCause(name, error));
}

void CPatchEngine::ShowSystemError(int error, std::u16string_view name) {
  std::string text = std::strerror(error);
  text += Narrow(core::FormatString(u"%s", name));
  if (text.size() > kSystemErrorText) text.resize(kSystemErrorText);
  m_Host.ShowMessageBox({text, "Error", platform::MessageButtons::kOk,
                         platform::MessageIcon::kInformation, platform::MessageAnswer::kOk});
}

}  // namespace patch
