// The session procedure of CPatchEngine, in the order the window expects its effects.
#include <string>

#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "patch/DeleteList.h"
#include "patch/FileLists.h"
#include "patch/SelfUpdate.h"
#include "patch/VersionAndLists.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr size_t kMaxListBytes = 512u << 20;
constexpr int32_t kOverallStep = 20;

// Copies the working folder's list `from` over `to`, clearing the target's attributes first.
// The copy replaces the target in one step, so a crash leaves the old or the new copy.
void CopyList(const char16_t* from, const char16_t* to) {
  std::string bytes;
  if (platform::ReadWholeFile(platform::ResolveGamePath(core::ToNarrow(from)), kMaxListBytes,
                              &bytes) != 0) {
    return;
  }
  core::FileMgr::FileAttrClear(to);
  platform::WriteFileAtomically(platform::ResolveGamePath(core::ToNarrow(to)), bytes, 0644);
}

}  // namespace

void CPatchEngine::RunSession() {
  m_Client.SetupCurl();
  m_Client.ResetTotalBytes();
  m_FileFailed = false;
  m_PackProven = false;
  platform::MakeFolder("pkg");
  PostStatusKey(u"IDS_CHECKING", kStatusGrey);
  if (m_Host.WindowFlag(PatchWindowFlag::kPackCheck)) {
    PostStatusKey(u"IDS_PACKCHECK", kStatusAlert);
    m_PackProven = m_Pack.PackCheck();
  }
  if (m_StopRequested.load()) {
    StopCheck();
    return;
  }
  m_WorkPrefix = u".\\";
  const bool oldListFound = ReloadOldLists(m_Host, m_Strings);
  if (!oldListFound && m_PackMode && !m_Host.WindowFlag(PatchWindowFlag::kPackCheck)) {
    m_PackProven = m_Pack.PackCheck();
    m_Host.SetWindowFlag(PatchWindowFlag::kPackCheck, true);
  }
  PostStatusKey(u"IDS_CHECK_UPDATE", kStatusBlack);

  VersionAndLists steps(
      m_Client, m_Host, m_Pack, m_StopRequested, [this] { return StopCheck(); },
      [this] { return static_cast<int>(m_State); });
  steps.SetWorkPrefix(m_WorkPrefix);
  // The list step's log lines add the version directory to this base themselves.
  steps.SetLogBase(m_BaseUrl);
  if (!steps.GetVersion()) m_Client.SetVersionDir(VersionAndLists::kDefaultVersionDir);
  if (!steps.LoadFileLists()) {
    PostStatus(u"Load FileList failed!!", kStatusAlert);
    return;
  }
  PostStatusKey(u"IDS_CHECKING", kStatusBlack);
  ApplyDeleteList(&m_Pack);
  RunSelfUpdate();

  PostBar(PatchNotification::Progress(kOverallBar, 0));
  const int32_t count = g_NewFileList.Count();
  for (int32_t i = 0; i < count; ++i) {
    CheckEntry(*g_NewFileList.Entries()[i]);
    if (i % kOverallStep == 0) PostBar(PatchNotification::Progress(kOverallBar, i));
    if (StopCheck()) return;
  }
  // A routine start changes nothing: the index stays as it is instead of being rewritten whole.
  if (m_Pack.IndexChanged()) m_Pack.IndexSave();
  PostBar(PatchNotification::Progress(kOverallBar, count));
  core::FileMgr().DirScan(u".\\new_gamedata", core::FileMgr::kDeleteTree);
  // After a failed file the installed state would claim the listed CRC for it; without the
  // "_old" lists the next start compares every file again.
  if (!m_FileFailed) {
    CopyList(kMainList, kMainOldList);
    CopyList(kTranslateList, kTranslateOldList);
  }
  PostStatusKey(u"IDS_CHECK_COMPLETE", kStatusBlack);
  CompleteSession();
  report::WriteSessionReport(u"patch totle size = %ld\n", m_Client.TotalBytes());
  platform::RemoveFile("LoadFail.log");
  m_Completed = true;
}

void CPatchEngine::RunSelfUpdate() {
  SelfUpdate update(m_Client, m_Host, m_Pack, m_StopRequested, [this](const FILELIST& entry) {
    return NeedsUpdate(entry.name.View(), entry, 0, kFull, false);
  });
  update.SetWorkPrefix(m_WorkPrefix);
  const SelfUpdate::Result result = update.Run();
  m_State = result.state;
  if (!result.restart) return;
  // Returns only when the exec failed; the new launcher is in place, so the session goes on
  // with the running one.
  update.Restart(m_HasRestartArguments ? m_RestartArguments : platform::ProcessArguments());
}

void CPatchEngine::CompleteSession() {
  if (m_Host.HasStartButton()) {
    if (!m_Host.WindowFlag(PatchWindowFlag::kSocialLogin)) {
      m_Host.EnableButton(PatchButton::kStart, true);
      report::WriteSessionReport(u"Patch OK Start Button UP");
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
