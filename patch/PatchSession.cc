// The session procedure of CPatchEngine, in the order the window expects its effects.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "patch/DeleteList.h"
#include "patch/FileLists.h"
#include "patch/InstallStructureCheck.h"
#include "patch/KeptPackages.h"
#include "patch/SelfUpdate.h"
#include "patch/VersionAndLists.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/FolderSyncBatch.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr size_t kMaxListBytes = 512u << 20;

// Copies the working folder's list `from` over `to`, clearing the target's attributes first.
// The copy replaces the target in one step, so a crash leaves the old or the new copy. A target
// that already holds these bytes (a start that found nothing to change) stays as it is: its
// replacement waits for the disk, which took longer than the whole check.
void CopyList(const char16_t* from, const char16_t* to) {
  std::string bytes;
  if (platform::ReadWholeFile(platform::ResolveGamePath(core::ToNarrow(from)), kMaxListBytes,
                              &bytes) != 0) {
    return;
  }
  const std::string target = platform::ResolveGamePath(core::ToNarrow(to));
  std::string installed;
  if (platform::ReadWholeFile(target, kMaxListBytes, &installed) == 0 && installed == bytes) return;
  core::FileMgr::FileAttrClear(to);
  platform::WriteFileAtomically(target, bytes, 0644);
}

}  // namespace

// A storage failure that will repeat (no space, read-only, I/O error) sets the stop flag from the
// file layer, so the session unwinds at its next check point, also from inside a transfer, and
// the cause is said once at the end instead of once per remaining file.
void CPatchEngine::RunSession() {
  platform::StorageFault fault;
  {
    const platform::StorageFaultWatch faults(m_Control.StopFlag());
    RunSessionSteps(faults);
    fault = faults.First();
  }
  if (fault.error != 0) ReportStorageFailure(fault);
  // A session that ended early (lists not loaded, server unreachable, a refused release, a
  // failed write) leaves FILE CHECK on too: the player retries without restarting the launcher.
  if (!m_Result.Completed()) m_Host.EnableButton(PatchButton::kFileCheck, true);
}

void CPatchEngine::RunSessionSteps(const platform::StorageFaultWatch& faults) {
  m_Client.SetupCurl();
  m_Client.ResetTotalBytes();
  m_LooseFilesRenamed = false;
  m_PackProven = false;
  m_PackagesKept = 0;
  platform::MakeFolder("pkg");
  // Under the folder lock the index is read (again where the window opened the pack: another
  // launcher may have finished since) and what a cut or another program left is mended first.
  InstallStructureCheck structure;
  structure.RepairPack(m_Pack);
  PostPhase(u"IDS_CHECKING", kStatusGrey);
  if (m_Checks.pack) m_PackProven = RunPackCheck();
  if (m_Control.StopRequested()) {
    StopCheck();
    return;
  }
  m_WorkPrefix = u".\\";
  const bool oldListFound = ReloadOldLists(m_Host, m_Strings);
  structure.CheckClaims(g_OldFileList, m_Pack, m_Storage, m_PackMode);
  if (const std::u16string summary = structure.Report(); !summary.empty()) {
    PostStatus(summary, kStatusAlert);
  }
  // Without the installed-state list nothing tells what the pack holds: it is read back whole.
  if (!oldListFound && m_PackMode && !m_Checks.pack) m_PackProven = RunPackCheck();
  PostPhase(u"IDS_CHECK_UPDATE", kStatusBlack);

  VersionAndLists steps(
      m_Client, m_Host, m_Pack, m_Control.StopFlag(), [this] { return StopCheck(); },
      [this] { return StateCode(m_Result.State()); });
  steps.SetWorkPrefix(m_WorkPrefix);
  // The list step's log lines add the version directory to this base themselves.
  steps.SetLogBase(m_BaseUrl);
  const bool versionFetched = steps.GetVersion();
  // A version.txt that came but is no version line names no folder to fall back on.
  if (steps.ServedDataRefusal().kind != CauseKind::kNone) {
    EndWithListFailure(steps.ServedDataRefusal());
    return;
  }
  if (!versionFetched) m_Client.SetVersionDir(VersionAndLists::kDefaultVersionDir);
  if (!ProveRelease(versionFetched)) return;
  steps.SetRelease(&m_Release);
  if (!steps.LoadFileLists()) {
    if (steps.ReleaseRefusal().kind != CauseKind::kNone) {
      RefuseRelease(steps.ReleaseRefusal());
      return;
    }
    EndWithListFailure(steps.ServedDataRefusal());
    return;
  }
  // A refused entry is the run's cause; the "_old" lists, copies of the server's, would claim
  // it, so they are not renewed and the next session compares every file again.
  if (const std::optional<Cause> refusal = steps.Refusal()) NoteNotStored(*refusal);
  PostPhase(u"IDS_CHECKING", kStatusBlack);
  ApplyDeleteList(&m_Pack, m_Result, m_Release.OwnFiles(), steps.ProvedDeleteList());
  RunSelfUpdate();

  PostBar(PatchNotification::Progress(kOverallBar, 0));
  const int32_t count = g_NewFileList.Count();
  std::vector<PendingFetch> fetches;
  if (!CheckEntries(&fetches)) return;
  // Too little room is said now, before the first byte is written, instead of midway.
  if (!ReserveSpace(fetches)) return;
  // Nothing to fetch (a routine start) starts no transfers and no unpacking threads.
  if (!fetches.empty()) FetchPending(fetches, faults);
  if (StopCheck()) {
    // The records of the files stored before the stop reach the index, so the next start
    // finds them instead of cutting their streams back.
    if (faults.First().error == 0 && m_Pack.IndexChanged()) m_Pack.IndexSave();
    return;
  }
  // A routine start changes nothing: the index stays as it is instead of being rewritten whole.
  if (m_Pack.IndexChanged()) m_Pack.IndexSave();
  PostBar(PatchNotification::Progress(kOverallBar, count));
  // Kept packages go once every file is stored; after a failed one they stay for the next start.
  if (m_Result.FilesMissing()) {
    ClearWorkFolder(m_WorkPrefix);
  } else {
    core::FileMgr().DirScan(u".\\new_gamedata", core::FileMgr::kDeleteTree);
  }
  // The loose files' bytes and new names are on the disk before a list claims them: one flush
  // of the file system for all of them; a failed flush stops the session as a failed write does.
  if (m_LooseFilesRenamed) platform::SyncFileSystemOf(".");
  // After a failed file the installed state would claim the listed CRC for it; without the
  // "_old" lists the next start compares every file again.
  if (!m_Result.FilesMissing() && faults.First().error == 0) {
    CopyList(kMainList, kMainOldList);
    CopyList(kTranslateList, kTranslateOldList);
  }
  // Written before the completion so that a failure of these last writes is not "finished".
  report::WriteSessionReport(u"patch totle size = %ld\n", m_Client.TotalBytes());
  // The start button comes on after a failed file too, but the patch is not "OK".
  if (m_Host.HasStartButton() && !m_Host.WindowFlag(PatchWindowFlag::kSocialLogin) &&
      !m_Result.Failed()) {
    report::WriteSessionReport(u"Patch OK Start Button UP");
  }
  if (faults.First().error != 0) return;
  // Only a release installed whole raises the number an older record is refused below.
  const bool whole = !m_Result.Failed();
  if (whole) KeepInstalledRelease();
  PostOutcome();
  // A refused launcher update that is not the run's cause is said again last, so that it stays
  // on the status line.
  if (!m_LauncherNotice.empty() && core::ToWide(CauseText(m_Result.Kept())) != m_LauncherNotice) {
    PostStatus(m_LauncherNotice, kStatusAlert);
  }
  // The buttons come on after a failed file too: the game may start, FILE CHECK may retry.
  CompleteSession();
  // The files the game could not load are fetched again until a session completes.
  if (whole) platform::RemoveFile("LoadFail.log");
  m_Result.Complete();
}

// A player's stop (or a storage failure, said at the end) has no cause yet and is not one;
// every other end of the list step has one: the step's own, or its last transfer's.
void CPatchEngine::EndWithListFailure(const Cause& refusal) {
  PostStatus(u"Load FileList failed!!", kStatusAlert);
  if (!m_Result.Failed() && !m_Control.StopRequested()) {
    m_Result.Record(refusal.kind != CauseKind::kNone ? refusal : m_Client.LastCause());
    m_Result.Record({CauseKind::kFailed, "", "the file lists were not loaded"});
  }
  if (m_Result.Failed()) PostOutcome();
}

// "Finished checking for updates!" only for a session with nothing failed or refused; otherwise
// its cause, so neither host ever shows the completion text over a file that is not there.
void CPatchEngine::PostOutcome() {
  const Cause cause = m_Result.Kept();
  if (cause.kind == CauseKind::kNone) {
    PostPhase(u"IDS_CHECK_COMPLETE", kStatusBlack);
    return;
  }
  PostStatus(core::ToWide("Not up to date: " + CauseText(cause)), kStatusAlert);
}

// Said once: in the error report (whose stop rule is for the player's stop, not this one), as
// the status line and in a message box; the session's state becomes kLocalStorage.
void CPatchEngine::ReportStorageFailure(const platform::StorageFault& fault) {
  m_Result.SetState(SessionState::kLocalStorage);
  m_Result.Record(LocalCause(fault.path, fault.error));
  std::string text = platform::DescribeStorageFault(fault);
  if (fault.error == ENOSPC || fault.error == EDQUOT) {
    uint64_t needed = 0;
    const int32_t count = g_NewFileList.Count();
    for (int32_t i = std::min(m_EntryIndex, count); i < count; ++i) {
      needed += static_cast<uint32_t>(std::max(g_NewFileList.Entries()[i]->size, 0));
    }
    text += "; the files still to fetch need up to " + std::to_string(needed) + " bytes";
  }
  report::WriteSessionReportWhileStopping(u"%s", text);
  PostStatus(core::ToWide(text), kStatusAlert);
  m_Host.ShowMessageBox({text, "UpgradeClient:", platform::MessageButtons::kOk,
                         platform::MessageIcon::kError, platform::MessageAnswer::kOk});
}

void CPatchEngine::RunSelfUpdate() {
  SelfUpdate update(m_Client, m_Host, m_Pack, m_Control.StopFlag(), [this](const FILELIST& entry) {
    return NeedsUpdate(entry.name.View(), entry, 0, CompareMode::kFull, false);
  });
  update.SetWorkPrefix(m_WorkPrefix);
  update.SetRelease(m_Release.Record());
  const SelfUpdate::Result result = update.Run();
  m_Result.SetState(result.state);
  m_LauncherNotice = core::ToWide(result.notice);
  // A launcher left behind is the run's cause, said once: at the end as the run's cause, or now
  // when the run already has another one.
  if (result.cause.kind != CauseKind::kNone && !m_Control.StopRequested()) {
    const bool otherCause = m_Result.Failed();
    m_Result.Record(result.cause);
    if (otherCause && !result.notice.empty() && m_Client.CauseStream() != nullptr) {
      m_Host.PrintLine(m_Client.CauseStream(), "Launcher: " + result.notice);
    }
  }
  // Under a signed release a launcher that is not the signed one is the run's cause.
  if (m_Release.Record() != nullptr && result.state == SessionState::kChecksum) {
    RefuseRelease(
        {CauseKind::kBadData, "_Launcher.exe", "the new launcher is not the signed release's"});
  }
  if (!result.restart) return;
  // Returns only when the exec failed; the new launcher is in place, so the session goes on
  // with the running one.
  update.Restart(m_HasRestartArguments ? m_RestartArguments : platform::ProcessArguments());
}

void CPatchEngine::CompleteSession() {
  if (m_Host.HasStartButton()) {
    if (!m_Host.WindowFlag(PatchWindowFlag::kSocialLogin)) {
      m_Host.EnableButton(PatchButton::kStart, true);
    } else {
      m_Host.EnableButton(PatchButton::kStart, false);
    }
  }
  m_Host.EnableButton(PatchButton::kFileCheck, true);
  m_Host.SetWindowFlag(PatchWindowFlag::kStatusActive, false);
  m_Host.RedrawStatus();
  m_Host.EnableButton(PatchButton::kCommunity, true);
}

}  // namespace patch
