/*
 * Turns a failure's kind into an exit status and its text into one printable line, and keeps the
 * one cause that decides how a run ends. Status and Failed are derived from the kept cause under
 * the lock that Record and Clear also take, so no separate status can fall out of step.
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
    case CauseKind::kFailed:
      break;
  }
  // Reached for kFailed and for a value outside the enum; without a default label, compilers can
  // warn about a kind that has no case.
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
  // A later strerror call may overwrite its buffer, so the text is copied into the Cause here.
  return Cause{CauseKind::kLocalDisk, std::string(path), std::strerror(errorNumber)};
}

void SessionResult::Record(const Cause& cause) {
  if (cause.kind == CauseKind::kNone) return;
  std::lock_guard lock(m_Mutex);
  // With kServer kept, a later kBadData is dropped but a later kStopped replaces it; after that
  // only another stop does, until Clear.
  if (m_Cause.kind == CauseKind::kNone || cause.kind == CauseKind::kStopped) m_Cause = cause;
}

void SessionResult::Clear() {
  std::lock_guard lock(m_Mutex);
  m_Cause = patch::Cause{};
}

Cause SessionResult::Kept() const {
  std::lock_guard lock(m_Mutex);
  return m_Cause;
}

ExitStatus SessionResult::Status() const {
  std::lock_guard lock(m_Mutex);
  return ExitStatusOf(m_Cause.kind);
}

bool SessionResult::Failed() const {
  std::lock_guard lock(m_Mutex);
  return m_Cause.kind != CauseKind::kNone;
}

}  // namespace patch
