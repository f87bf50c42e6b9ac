// CPatchEngine: one patch session on its worker thread: version file and lists, the delete
// list, the launcher's self-update, the per-file check, and the fetch and store of every file
// that differs, ending with the window's buttons switched on.
//
// Hosts do not make engines themselves: patch/SessionDriver.h makes one per session, starts it
// and stops it. Destruction stops the session, waits for the worker and deletes "new_gamedata"
// but the packages kept for the next start (patch/KeptPackages.h).
// The worker reaches the window only through the host (posted notifications, message boxes,
// the completion's button and flag changes).
//
// Failures of one file are shown and reported and never end the session, but they are its
// cause: a session in which a file was not stored or an entry was refused does not complete
// (patch/SessionResult.h: one outcome, the engine's Result(), holds the state, the cause and
// the completion). The session ends early only on a stop, a storage failure that repeats, a
// transfer given up on, or when the lists cannot be loaded.
//
// Ownership: the host and the pack controller are the caller's and must outlive the engine.
// The engine owns its session's control (core/SessionControl.h): a stop asked of one engine
// never reaches another. Thread-safety: construction, StartSession, StopSession and
// destruction on the owner's thread; RequestStop from any thread (also a signal handler); the
// session procedure, the checks and the applying on the worker. The source is split by job:
// CPatchEngine.cc (life cycle, stop), PatchSession.cc (the session procedure), PatchRelease.cc
// (the signed release record the session is held to), PatchVerify.cc (the per-file check over
// the rules of patch/CheckPolicy.h), PatchApply.cc (fetching and storing).
//
// With an update key in the deployment the session is held to the release record the server
// signed (patch/ReleaseGuard.h): a record that is refused, or a list or delete list that differs
// from it, ends the session before anything is installed, replaced or deleted; a package or
// file that differs is not stored, and the session goes on with the others but does not
// complete. Each refusal is one bad-data cause (exit status 4) and the status line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CStringTable.h"
#include "app/LauncherMod.h"
#include "core/SessionControl.h"
#include "core/TinyMap.h"
#include "core/Tinystr.h"
#include "pack/ChecksumAhead.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/CheckPolicy.h"
#include "patch/DeltaIndex.h"
#include "patch/FileListMap.h"
#include "patch/PackageDecodeAhead.h"
#include "patch/PatchHost.h"
#include "patch/ProvedRecordTag.h"
#include "patch/ReleaseGuard.h"
#include "patch/ReleaseTrust.h"
#include "patch/SessionChecks.h"
#include "patch/SessionResult.h"
#include "patch/SessionState.h"
#include "platform/FolderLock.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {

class CPatchEngine {
 public:
  // Construction steps: key sets, progress function, locale.info, LauncherMod.ini,
  // LoadFail.log. What the session checks is given here.
  CPatchEngine(PatchHost& host, pack::PackCtrl& pack, SessionChecks checks = {});
  ~CPatchEngine();
  CPatchEngine(const CPatchEngine&) = delete;
  CPatchEngine& operator=(const CPatchEngine&) = delete;

  // Reads "UpgradeClient.bin", clears the stop of any session before, logs the launcher's
  // version and starts the worker. False when the worker could not be started, or when another
  // launcher holds the install folder (the engine then wrote nothing; one message box names
  // the folder and that process).
  bool StartSession();
  // The install folder's lock, taken by the constructor before anything is written.
  const platform::FolderLock& FolderLock() const { return m_FolderLock; }
  // Asks the session to stop and waits for the worker; with `release` the thread object goes.
  void StopSession(bool release);
  // Asks the session to stop without waiting; any thread, also a signal handler.
  void RequestStop() { m_Control.RequestStop(); }
  core::SessionControl& Control() { return m_Control; }
  // True once a started worker has returned (or when none was started).
  bool SessionEnded() const;

  // Settings for runs without a window: the pause between failed transfers, the arguments a
  // self-update restart passes on (default: this process's), and what StopSession does while
  // it waits (default: a short sleep; a window processes one message).
  void SetRetryPause(std::chrono::milliseconds pause) { m_Client.SetRetryPause(pause); }
  // The download client, for the settings of runs without a window (retry limit, cause stream).
  CDownloadClient& DownloadClient() { return m_Client; }
  void SetRestartArguments(std::vector<std::string> arguments);
  void SetMessagePump(std::function<void()> pump) { m_MessagePump = std::move(pump); }
  // Overrides "OPT_MAX_TRANSFERS" (a positive count) and "OPT_MAX_RECV_SPEED" (bytes per
  // second, 0 no limit) of "LauncherMod.ini"; a negative value keeps the file's.
  void SetTransferOptions(int maxTransfers, int64_t maxRecvSpeed);
  // Where each delta not used is said on a line of its own (through PatchHost::PrintLine);
  // null, the default: in the error report only.
  void SetNoticeStream(std::FILE* out) { m_NoticeStream = out; }

  // What the session came to (patch/SessionResult.h: state, cause, completion); cleared by
  // StartSession.
  const SessionResult& Result() const { return m_Result; }

  uint32_t TotalBytes() const { return m_Client.TotalBytes(); }
  // Packages a stop kept for the next start (patch/KeptPackages.h).
  int32_t PackagesKept() const { return m_PackagesKept; }
  // Game files stored from a delta rather than their package.
  uint32_t DeltasUsed() const { return m_DeltasUsed; }

 private:
  class SessionThread;

  // Per-file check and applying (PatchVerify.cc, PatchApply.cc). Every entry is checked before
  // the first is fetched, so the space the fetches need is known before any is written.
  struct PendingFetch {
    int32_t index = 0;  // in g_NewFileList
    bool inPack = false;
  };

  // The session procedure, on the worker thread.
  void RunSession();
  // The steps of RunSession while `faults` watches the file layer.
  void RunSessionSteps(const platform::StorageFaultWatch& faults);
  // The worker's check point: true while a stop is requested; the first time, the session's
  // state becomes kStopped.
  bool StopCheck();
  // A listed file that is not stored, for `cause` (none while stopping): the session's cause,
  // and the next one compares every file again.
  void NoteNotStored(const Cause& cause);
  // The session's last status: the completion text, or the cause it ended with.
  void PostOutcome();
  // Ends the session after the version or list step failed, with `refusal` (what the step
  // refused; kNone: the cause is the last transfer's) as its cause: "Load FileList failed!!"
  // and the cause on the status line.
  void EndWithListFailure(const Cause& refusal);
  // Fetches and proves the release record after version.txt (`versionFetched`: it was); true
  // when the session may go on: no key is configured, or the record was accepted.
  bool ProveRelease(bool versionFetched);
  // Keeps the accepted record's number and next key (patch/ReleaseTrust.h) and the record
  // itself (patch/InstalledRelease.h) once the session installed its release completely;
  // nothing without a record.
  void KeepInstalledRelease();
  // The kept state of the install folder (the working folder).
  ReleaseTrust InstalledTrust() const;
  // Ends what the session trusts with `cause` (bad data): the result, report and status line.
  void RefuseRelease(const Cause& cause);
  // The pack check, said on the status line; true when every entry was read back sound.
  bool RunPackCheck();
  // The pack check's progress: the file bar counts its entries.
  void OnPackCheckProgress(int32_t index, int32_t count);

  // Where `entry` is stored, whether it is checked and compared in full (no side effects).
  EntryPlace PlaceOf(const FILELIST& entry);
  // Whether `entry`, at `place`, is to be fetched; `*inPack` tells where it is stored.
  bool CheckEntry(const FILELIST& entry, const EntryPlace& place, bool* inPack);
  // CheckEntry for every listed entry in list order, its effects in that order, with the
  // checksums the compare needs read ahead on every core; fills `fetches`. False on a stop.
  bool CheckEntries(std::vector<PendingFetch>* fetches);
  // False, with a no-space storage failure noted for the session's one report of it, when the
  // game folder's file system has less room than `fetches` will take.
  bool ReserveSpace(const std::vector<PendingFetch>& fetches);
  // The compare of one entry (patch/CheckPolicy.h) with its report lines; true: fetch it.
  bool NeedsUpdate(std::u16string_view name, const FILELIST& entry, uint32_t installedCrc,
                   CompareMode mode, bool inPack);
  // Fetches the packages of `fetches` through the transfer pool (patch/TransferPool.h), has
  // them unpacked and proved on the cores while the next ones arrive
  // (patch/PackageDecodeAhead.h), and stores each in list order: as the delta of the server's
  // delta index that starts from its installed bytes where there is one, else as its package. A
  // package kept by an earlier session (patch/KeptPackages.h) is used instead of fetched when it
  // proves. At a stop (not one of `faults`) the packages already unpacked are stored and those
  // still waiting are kept.
  void FetchPending(const std::vector<PendingFetch>& fetches,
                    const platform::StorageFaultWatch& faults);
  // One round of FetchPending: each file as the delta of `deltas` that starts from its
  // installed bytes, or as its package; with `fallbacks` null no delta is used, otherwise a
  // file whose delta did not serve is said and put there instead of being stored.
  void FetchRound(const std::vector<PendingFetch>& fetches, const DeltaIndex& deltas,
                  std::vector<PendingFetch>* fallbacks, const platform::StorageFaultWatch& faults);
  // True when the kept package at `path` proves against `entry`; deletes it when not.
  bool KeptPackageProves(const FILELIST& entry, const std::string& path);
  // Delta choices (PatchDelta.cc). The server's delta index, proved against the new list (and
  // under a release record against its signature); empty when there is none or it is refused
  // (said in the report).
  DeltaIndex LoadDeltaIndex();
  // Whether any file of `fetches` has installed bytes (a pack entry or a loose file).
  bool AnyInstalled(const std::vector<PendingFetch>& fetches);
  // The served signature of the delta index; nothing when none was fetched.
  std::optional<std::string> FetchDeltaIndexSignature();
  // The signed release's entry of `entry`; none without a record or when it names none.
  std::optional<ReleaseEntry> SignedEntry(const FILELIST& entry) const;
  // The delta of `deltas` whose base is the installed file of `entry`, or null.
  const DeltaEntry* ChooseDelta(const DeltaIndex& deltas, const FILELIST& entry, bool inPack);
  // Reads `entry`'s installed bytes into `*base` and proves them `delta`'s base; empty or why
  // not.
  std::string ReadDeltaBase(const FILELIST& entry, bool inPack, const DeltaEntry& delta,
                            platform::ByteBuffer* base);
  // The report line of a file whose delta is not used for `cause`.
  void NoteDeltaFallback(std::u16string_view name, std::string_view cause);
  // The unpacking job of one list entry, its package taken from the pool when it arrived.
  PackageJob DecodeJob(const FILELIST& entry, bool arrived, std::vector<uint8_t>* package) const;
  // Applies one file from its unpacked package (not arrived: the fetch failed); false, shown
  // and reported, when it is not stored.
  bool FetchAndApply(std::u16string_view name, int32_t size, uint32_t crc, int64_t time,
                     bool inPack, const DecodedPackage& decoded);
  bool ApplyFile(std::u16string_view name, uint32_t crc, int32_t size, int64_t time, bool inPack,
                 const DecodedPackage& decoded);
  // The same for a package left in its file (`handed.keptFile`, deleted here): decoded in
  // pieces into the split or the loose file's temporary, claimed once proved
  // (patch/PackageFileStore.h; PatchStreamApply.cc).
  bool ApplyStreamed(std::u16string_view name, uint32_t crc, int32_t size, int64_t time,
                     bool inPack, const DecodedPackage& handed);
  // The checks every decoded package passes before its file is stored (release record, decode,
  // listed CRC-32C); false, shown and reported, when one fails.
  bool ProvePackage(std::u16string_view name, uint32_t crc, int32_t size, bool inPack,
                    const DecodedPackage& decoded);

  void PostStatus(std::u16string_view text, uint32_t colour);
  // The string table's text for `key`, beginning a phase of the session.
  void PostPhase(const char16_t* key, uint32_t colour);
  // Progress and range are dropped while a stop is requested.
  void PostBar(PatchNotification notification);
  void CompleteSession();
  // Says `fault`, which stopped the session, once (report, status line, message box).
  void ReportStorageFailure(const platform::StorageFault& fault);
  void RunSelfUpdate();
  void ShowSystemError(int error, std::u16string_view name);
  // Stores `decoded`'s bytes (`size` of them, proved by the decode worker); `crc` is the listed
  // CRC-32C they were proved against, used for the report line.
  bool StoreInPack(std::u16string_view name, const DecodedPackage& decoded, uint32_t size,
                   uint32_t crc, int64_t time);
  bool StoreOnDisk(std::u16string_view name, const std::u16string& unpacked, const uint8_t* data,
                   uint32_t size, uint32_t crc, int64_t time);
  // Renames the written file `unpacked` over the installed copy of `name`.
  bool PlaceUnpacked(std::u16string_view name, const std::u16string& unpacked, uint32_t crc,
                     int64_t time);
  // A file not written (`error` an errno value): reported, shown and noted.
  void StoreFailed(std::u16string_view name, int error, bool inPack);

  // First member: held before the constructor writes anything, released after the rest.
  platform::FolderLock m_FolderLock;
  // Before everything that polls it; the report's gate lives as long as the engine.
  core::SessionControl m_Control;
  report::SessionStopGate m_ReportGate{m_Control};
  // The session's one outcome: state, cause, files missing, completion.
  SessionResult m_Result;
  app::CStringTable m_Strings;
  std::unique_ptr<SessionThread> m_Thread;
  PatchHost& m_Host;
  pack::PackCtrl& m_Pack;
  std::u16string m_WorkPrefix;
  std::u16string m_ServerAddress;
  std::u16string m_RemoteFolder;
  std::u16string m_BaseUrl;
  bool m_PackMode = false;
  const SessionChecks m_Checks;
  const StorageRules m_Storage;
  core::TinyMap<void*> m_ForcedFiles;
  app::LauncherModSettings m_Settings;
  CDownloadClient m_Client;
  std::vector<std::string> m_RestartArguments;
  bool m_HasRestartArguments = false;
  std::function<void()> m_MessagePump;
  // The signed release this session is held to (none without a key); set by ProveRelease.
  ReleaseGuard m_Release{std::string_view()};
  // What KeepInstalledRelease keeps beside the record; none when it was not staged.
  std::optional<ProvedRecordTag> m_RecordTag;
  std::u16string m_LauncherNotice;  // a refused launcher update, said last
  // Loose files were renamed in this session: their bytes and names are flushed, all at once,
  // before the "_old" lists claim them.
  bool m_LooseFilesRenamed = false;
  // This session's pack check read every entry back against its record's CRC-32C.
  bool m_PackProven = false;
  int32_t m_EntryIndex = 0;    // the entry the loop is at, for the bytes still needed
  int32_t m_PackagesKept = 0;  // by this session's stop
  uint32_t m_DeltasUsed = 0;
  std::FILE* m_NoticeStream = nullptr;
  // What CheckEntries read ahead for m_EntryIndex, for NeedsUpdate; null outside it.
  const pack::ChecksumResult* m_Checksum = nullptr;
};

}  // namespace patch
