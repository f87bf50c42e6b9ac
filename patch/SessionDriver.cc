#include "patch/SessionDriver.h"

#include "core/FileMgr.h"
#include "patch/FileLists.h"

namespace patch {
namespace {

constexpr char16_t kShaderCache[] = u".\\shaders";

}  // namespace

SessionDriver::SessionDriver(PatchHost& host, pack::PackCtrl& pack, SessionSettings settings)
    : m_Host(host), m_Pack(pack), m_Settings(std::move(settings)) {}

SessionDriver::~SessionDriver() {
  Close();
}

SessionDriver::StartResult SessionDriver::Start(SessionChecks checks) {
  Close();
  m_Engine = std::make_unique<CPatchEngine>(m_Host, m_Pack, checks);
  CPatchEngine& engine = *m_Engine;
  if (m_Settings.messagePump) engine.SetMessagePump(m_Settings.messagePump);
  if (m_Settings.retryPause) engine.SetRetryPause(*m_Settings.retryPause);
  if (m_Settings.restartArguments) engine.SetRestartArguments(*m_Settings.restartArguments);
  engine.DownloadClient().SetRetryLimit(m_Settings.retryLimit);
  engine.DownloadClient().SetCauseStream(m_Settings.causeStream);
  engine.SetTransferOptions(m_Settings.maxTransfers, m_Settings.maxRecvSpeed);
  if (engine.StartSession()) return StartResult::kStarted;
  return engine.FolderLock().Busy() ? StartResult::kFolderBusy : StartResult::kFailed;
}

SessionDriver::StartResult SessionDriver::FileCheck() {
  Stop();
  core::FileMgr().DirScan(kShaderCache, core::FileMgr::kDeleteTree);
  ForgetInstalledState();
  return Start({.full = true, .quick = false, .pack = true});
}

void SessionDriver::Stop() {
  if (!m_Engine) return;
  ++m_StopDepth;
  m_Engine->StopSession(true);
  --m_StopDepth;
}

void SessionDriver::Close() {
  Stop();
  m_Engine.reset();
}

void SessionDriver::RequestStop() {
  if (m_Engine) m_Engine->RequestStop();
}

core::SessionControl* SessionDriver::Control() {
  return m_Engine ? &m_Engine->Control() : nullptr;
}

bool SessionDriver::Ended() const {
  return !m_Engine || m_Engine->SessionEnded();
}

bool SessionDriver::Completed() const {
  return m_Engine && m_Engine->Completed();
}

Cause SessionDriver::Result() const {
  return m_Engine ? m_Engine->Result().Kept() : Cause{};
}

SessionState SessionDriver::State() const {
  return m_Engine ? m_Engine->State() : SessionState::kOk;
}

uint32_t SessionDriver::FilesFetched() const {
  return m_Engine ? m_Engine->DownloadClient().FilesFetched() : 0;
}

uint64_t SessionDriver::TotalBytes() const {
  return m_Engine ? m_Engine->TotalBytes() : 0;
}

}  // namespace patch
