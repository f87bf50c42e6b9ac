#include "patch/CPatchEngine.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/ServerRecord.h"
#include "core/CThread.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/FileLists.h"
#include "patch/KeptPackages.h"
#include "platform/ProcessRestart.h"
#include "platform/VersionLabel.h"
#include "report/ErrorReport.h"

namespace patch {

// The worker: runs the session and clears the window's running flag at its end.
class CPatchEngine::SessionThread : public core::CThread {
 public:
  explicit SessionThread(CPatchEngine& engine) : m_Engine(engine) {}
  // Run uses m_Engine and m_Finished up to its last steps, so the object must not go before the
  // thread has ended.
  ~SessionThread() override { Wait(); }

  int32_t Run(int32_t) override {
    m_Engine.m_Control.SetRunning(true);
    m_Engine.RunSession();
    m_Engine.m_Control.SetRunning(false);
    m_Engine.m_Host.SetWindowFlag(PatchWindowFlag::kSessionRunning, false);
    m_Finished = true;
    return 0;
  }
  bool Finished() const { return m_Finished.load(); }

 private:
  CPatchEngine& m_Engine;
  std::atomic<bool> m_Finished{false};
};

CPatchEngine::CPatchEngine(PatchHost& host, pack::PackCtrl& pack, SessionChecks checks)
    : m_FolderLock(platform::FolderLock::Acquire(std::filesystem::current_path().string())),
      m_Host(host),
      m_Pack(pack),
      m_Checks(checks),
      m_Client(m_Control.StopFlag(), host, m_Settings) {
  m_Client.SetResult(&m_Result);
  m_Pack.SetProgress([this](int32_t index, int32_t count) { OnPackCheckProgress(index, count); });
  m_PackMode = false;
  // Another launcher works in this folder: this one writes nothing (StartSession says so).
  if (!m_FolderLock.Held()) return;
  app::WriteLocaleInfo();
  app::ReadLauncherMod();
  m_Settings = app::LauncherMod();
  LoadForcedList(m_ForcedFiles);
}

CPatchEngine::~CPatchEngine() {
  StopSession(true);
  // The packages a stop kept stay for the next start.
  if (m_FolderLock.Held()) ClearWorkFolder(u".\\");
  m_Pack.SetProgress({});
}

// Zero differs between the two: a maxTransfers of 0 keeps the present value, while a maxRecvSpeed
// of 0 is stored.
void CPatchEngine::SetTransferOptions(int maxTransfers, int64_t maxRecvSpeed) {
  if (maxTransfers > 0) m_Settings.maxTransfers = maxTransfers;
  if (maxRecvSpeed >= 0) m_Settings.maxRecvSpeed = maxRecvSpeed;
}

void CPatchEngine::SetRestartArguments(std::vector<std::string> arguments) {
  m_RestartArguments = std::move(arguments);
  // Kept apart from the list so that an empty list set on purpose differs from none set.
  m_HasRestartArguments = true;
}

bool CPatchEngine::StartSession() {
  // FILE CHECK comes on again when the session ends, whether it completed or not.
  m_Host.EnableButton(PatchButton::kFileCheck, false);
  if (!m_FolderLock.Held()) {
    const std::string text = m_FolderLock.Busy()
                                 ? "Another launcher (process " +
                                       std::to_string(m_FolderLock.HolderPid()) +
                                       ") is working in " + m_FolderLock.Folder()
                                 : "The folder " + m_FolderLock.Folder() +
                                       " cannot be locked: " + std::strerror(m_FolderLock.Error());
    m_Host.ShowMessageBox({text, "UpgradeClient:", platform::MessageButtons::kOk,
                           platform::MessageIcon::kError, platform::MessageAnswer::kOk});
    return false;
  }
  // A new session starts without the stop of the one before, also in its report.
  m_Control.Clear();
  m_Result.Clear();
  const app::ServerSettings server = app::ReadServerRecord("UpgradeClient.bin");
  m_ServerAddress = server.serverAddress;
  m_RemoteFolder = server.remoteFolder;
  m_BaseUrl = server.baseAddress;
  m_PackMode = server.packMode;
  m_Client.SetServer(m_ServerAddress, m_RemoteFolder);

  platform::VersionLabel label;
  const bool labelled = platform::ReadOwnVersionLabel(&label) == platform::VersionLabelResult::kOk;
  report::WriteSessionReport(u"LauncherVer:%s",
                             labelled ? label.fileVersion : std::string("Version Not Found"));

  m_Thread = std::make_unique<SessionThread>(*this);
  m_Host.SetWindowFlag(PatchWindowFlag::kSessionRunning, true);
  if (!m_Thread->Start()) {
    m_Host.SetWindowFlag(PatchWindowFlag::kSessionRunning, false);
    m_Thread.reset();
    return false;
  }
  return true;
}

void CPatchEngine::StopSession(bool release) {
  if (!m_Thread) return;
  m_Control.RequestStop();
  // Keeps message boxes the worker shows answerable while it winds down.
  while (m_Control.Running() && !m_Thread->Finished()) {
    if (m_MessagePump) {
      m_MessagePump();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_Control.RequestStop();
  }
  m_Thread->Wait();
  if (release) m_Thread.reset();
}

bool CPatchEngine::SessionEnded() const {
  return !m_Thread || m_Thread->Finished();
}

bool CPatchEngine::StopCheck() {
  bool first = false;
  if (!m_Control.CheckStop(&first)) return false;
  if (first) m_Result.SetState(SessionState::kStopped);
  return true;
}

void CPatchEngine::NoteNotStored(const Cause& cause) {
  m_Result.RecordMissingFile(m_Control.StopRequested() ? Cause{} : cause);
  ForgetInstalledState();
}

void CPatchEngine::PostStatus(std::u16string_view text, uint32_t colour) {
  m_Host.Post(PatchNotification::Status(text, colour));
}

void CPatchEngine::PostPhase(const char16_t* key, uint32_t colour) {
  m_Host.Post(PatchNotification::Phase(m_Strings.GetText(key), colour));
}

void CPatchEngine::PostBar(PatchNotification notification) {
  if (!m_Control.StopRequested()) m_Host.Post(std::move(notification));
}

bool CPatchEngine::RunPackCheck() {
  PostPhase(u"IDS_PACKCHECK", kStatusAlert);
  return m_Pack.PackCheck();
}

void CPatchEngine::OnPackCheckProgress(int32_t index, int32_t count) {
  PostBar(PatchNotification::Progress(kFileBar, index));
  if (RememberedRange(count) != m_Host.FileBarRange()) {
    PostBar(PatchNotification::Progress(kFileBar, 0));
    PostBar(PatchNotification::Range(kFileBar, count));
  }
}

}  // namespace patch
