/*
 * Runs patch sessions one after another, each on a fresh CPatchEngine that gets its settings
 * before it starts. Start() and FileCheck() both go through Begin(), which closes the previous
 * engine first. The engine outlives its session, so results and counters stay readable until the
 * next Begin() or Close(); without an engine the queries answer with empty values.
 */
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
  return Begin(checks, false);
}

SessionDriver::StartResult SessionDriver::FileCheck() {
  return Begin({.full = true, .quick = false, .pack = true}, true);
}

// The order matters: the old engine is gone before the new one exists, and a repair clears its
// state before StartSession, so the session starts without it.
SessionDriver::StartResult SessionDriver::Begin(SessionChecks checks, bool repair) {
  Close();
  m_Engine = std::make_unique<CPatchEngine>(m_Host, m_Pack, checks);
  CPatchEngine& engine = *m_Engine;
  if (m_Settings.messagePump) engine.SetMessagePump(m_Settings.messagePump);
  if (m_Settings.retryPause) engine.SetRetryPause(*m_Settings.retryPause);
  if (m_Settings.restartArguments) engine.SetRestartArguments(*m_Settings.restartArguments);
  engine.DownloadClient().SetRetryLimit(m_Settings.retryLimit);
  engine.DownloadClient().SetCauseStream(m_Settings.causeStream);
  engine.SetNoticeStream(m_Settings.noticeStream);
  engine.SetTransferOptions(m_Settings.maxTransfers, m_Settings.maxRecvSpeed);
  // Only under the folder's lock: another launcher's install is not this one's to repair.
  if (repair && engine.FolderLock().Held()) {
    core::FileMgr().DirScan(kShaderCache, core::FileMgr::kDeleteTree);
    ForgetInstalledState();
  }
  if (engine.StartSession()) return StartResult::kStarted;
  return engine.FolderLock().Busy() ? StartResult::kFolderBusy : StartResult::kFailed;
}

void SessionDriver::Stop() {
  if (!m_Engine) return;
  // A count rather than a flag: if StopSession leads back into Stop(), the inner decrement leaves
  // it above zero until the outer call returns.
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
  // No engine counts as ended, so waiting for the end cannot hang before the first start.
  return !m_Engine || m_Engine->SessionEnded();
}

SessionOutcome SessionDriver::Outcome() const {
  return m_Engine ? m_Engine->Result().Outcome() : SessionOutcome{};
}

uint32_t SessionDriver::FilesFetched() const {
  // Deltas are added to the client's count: 3 downloads and 2 deltas give 5.
  return m_Engine ? m_Engine->DownloadClient().FilesFetched() + m_Engine->DeltasUsed() : 0;
}

uint32_t SessionDriver::DeltasUsed() const {
  return m_Engine ? m_Engine->DeltasUsed() : 0;
}

uint64_t SessionDriver::PackageBytes() const {
  return m_Engine ? m_Engine->DownloadClient().PackageBytes() : 0;
}

int32_t SessionDriver::PackagesKept() const {
  return m_Engine ? m_Engine->PackagesKept() : 0;
}

}  // namespace patch
