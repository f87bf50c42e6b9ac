/*
 * Maps a failure's kind to an exit status and a line of text, and keeps one session's outcome
 * behind a mutex. Causes enter through Record, and Complete judges by the one kept, so it belongs
 * after the last Record, which never resets `completed`. Readers return copies; separate calls may
 * straddle a write, while Outcome gives one consistent snapshot.
 */
#include "patch/SessionResult.h"

#include <cstring>

namespace patch {

ExitStatus ExitStatusOf(CauseKind kind) {
  switch (kind) {
    case CauseKind::kNone:
      return ExitStatus::kCompleted;
    case CauseKind::kServer:
      return ExitStatus::kServer;
    case CauseKind::kBadData:
      return ExitStatus::kBadData;
    case CauseKind::kLocalDisk:
      return ExitStatus::kLocalDisk;
    case CauseKind::kStopped:
      return ExitStatus::kStopped;
    case CauseKind::kUsage:
      return ExitStatus::kUsage;
    case CauseKind::kAnotherLauncher:
      return ExitStatus::kAnotherLauncher;
    case CauseKind::kNeedsDisplay:
      return ExitStatus::kNeedsDisplay;
    // Leaves the switch for the final return, which also covers a value outside the enum.
    case CauseKind::kFailed:
      break;
  }
  return ExitStatus::kFailed;
}

int ExitCode(ExitStatus status) {
  return static_cast<int>(status);
}

std::string CauseText(const Cause& cause) {
  if (cause.what.empty() && cause.detail.empty()) {
    return cause.kind == CauseKind::kStopped ? "stopped" : std::string();
  }
  if (cause.what.empty()) return cause.detail;
  if (cause.detail.empty()) return cause.what;
  return cause.what + ": " + cause.detail;
}

Cause LocalCause(std::string_view path, int errorNumber) {
  return Cause{CauseKind::kLocalDisk, std::string(path), std::strerror(errorNumber)};
}

void SessionResult::Record(const Cause& cause) {
  if (cause.kind == CauseKind::kNone) return;
  std::lock_guard lock(m_Mutex);
  Cause& kept = m_Outcome.cause;
  // kServer then kBadData keeps kServer; a kStopped after them replaces it, and a later kLocalDisk
  // is ignored.
  if (kept.kind == CauseKind::kNone || cause.kind == CauseKind::kStopped) kept = cause;
}

void SessionResult::RecordMissingFile(const Cause& cause) {
  // Must come before the lock below: Record takes the same mutex, which is not recursive. With
  // kNone it keeps nothing, yet the flag is still set.
  Record(cause);
  std::lock_guard lock(m_Mutex);
  m_Outcome.filesMissing = true;
}

void SessionResult::SetState(SessionState state) {
  std::lock_guard lock(m_Mutex);
  m_Outcome.state = state;
}

bool SessionResult::Complete() {
  std::lock_guard lock(m_Mutex);
  m_Outcome.completed = m_Outcome.cause.kind == CauseKind::kNone;
  return m_Outcome.completed;
}

void SessionResult::Clear() {
  std::lock_guard lock(m_Mutex);
  m_Outcome = SessionOutcome{};
}

SessionOutcome SessionResult::Outcome() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome;
}

Cause SessionResult::Kept() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome.cause;
}

ExitStatus SessionResult::Status() const {
  std::lock_guard lock(m_Mutex);
  // With no cause kept this is kCompleted, even before Complete has run; Completed tells whether
  // the session reached its end.
  return ExitStatusOf(m_Outcome.cause.kind);
}

bool SessionResult::Failed() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome.cause.kind != CauseKind::kNone;
}

bool SessionResult::FilesMissing() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome.filesMissing;
}

SessionState SessionResult::State() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome.state;
}

bool SessionResult::Completed() const {
  std::lock_guard lock(m_Mutex);
  return m_Outcome.completed;
}

}  // namespace patch
