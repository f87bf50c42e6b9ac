// How a launcher run ends: the exit status table and the cause of a failure.
//
// Every failure that ends a run (or that a retry gives up on) is described by one Cause: what
// kind of failure it is, the thing that failed (an address, "host:port", a file or folder) and
// the system's own words for it (libcurl's error text, strerror(errno)); an HTTP status leads
// instead, with the address as the detail. The kind alone decides the exit status; CauseText
// gives the one line printed on standard error:
//
//   <what>: <detail>                      e.g. "HTTP 404 Not Found: http://127.0.0.1:8080/d/v.txt"
//                                              "127.0.0.1:9: Couldn't connect to server"
//                                              "pkg/a.pak: No space left on device"
//
// Exit statuses (the same table is in the README and in "Launcher.exe --help"):
//
//   0    completed (or the report / game start was handled)
//   1    another failure (lists not loaded, a file not stored for a one-off local reason)
//   2    usage: an unknown option or a bad option value
//   3    server unreachable or refusing (DNS, connect, timeout, HTTP 5xx, 408 and 429, FTP
//        refusal, an HTTPS server whose certificate does not verify or that speaks no TLS)
//   4    bad data from the server (HTTP 4xx, an HTML page for a file, text that is no version
//        line or list, a list or package that does not parse, a size or CRC that does not
//        match, an unsafe name or a size beyond 32 bits in a list, a list entry or delete list
//        line naming the launcher's own files: the run goes on without it; a launcher update
//        damaged or refused; with an update key, a release record, list, delete list or file
//        that is not the signed release's)
//   5    local disk: full, not writable, or a file that cannot be created, written or moved
//   6    another launcher runs in this folder (the copy lock or the folder lock is held)
//   7    needs a display (the window was asked for and no display can be opened)
//   8    the game cannot be started (missing, not executable, no program for this system)
//   130  stopped by the user (Ctrl-C, SIGTERM)
//
// A session's outcome is one value (SessionOutcome) with one owner, the session's
// SessionResult: the state its report lines number, the first cause it records (a stop
// recorded later wins over any other cause, since the player asked for it), whether a listed
// file was not stored or an entry was refused (the installed state is then not renewed), and
// whether it completed. A session completes only when it ran to its end with no cause at all:
// a file not stored, an entry refused or a list refused is its cause's status, never
// "completed". Thread-safe: the writers from the session's worker or any thread, the readers
// from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "patch/SessionState.h"

namespace patch {

enum class ExitStatus : int {
  kCompleted = 0,
  kFailed = 1,
  kUsage = 2,
  kServer = 3,
  kBadData = 4,
  kLocalDisk = 5,
  kAnotherLauncher = 6,
  kNeedsDisplay = 7,
  kGameNotStarted = 8,
  kStopped = 130,
};

enum class CauseKind {
  kNone,             // nothing failed
  kFailed,           // another failure
  kServer,           // server unreachable or refusing
  kBadData,          // bad data from the server
  kLocalDisk,        // local disk full or not writable
  kStopped,          // the user stopped the run
  kUsage,            // bad command line
  kAnotherLauncher,  // another launcher runs in this folder
  kNeedsDisplay,     // the window was needed and there is no display
};

struct Cause {
  CauseKind kind = CauseKind::kNone;
  std::string what;    // address, "host:port", file or folder; may be empty
  std::string detail;  // libcurl's error text, "HTTP 404", strerror(errno), ...
};

// The exit status of a run that ended with `kind`.
ExitStatus ExitStatusOf(CauseKind kind);
int ExitCode(ExitStatus status);
// "<what>: <detail>", or just the one that is set; "stopped" for kStopped without text.
std::string CauseText(const Cause& cause);
// A cause for a failed call on `path` with `errorNumber` (errno): kLocalDisk with strerror.
Cause LocalCause(std::string_view path, int errorNumber);

// What a session came to.
struct SessionOutcome {
  SessionState state = SessionState::kOk;  // the last step's result ("ErrorCode:%d")
  Cause cause;                             // the first failure; kNone when there was none
  bool filesMissing = false;  // a listed file was not stored, or a list entry was refused
  bool completed = false;     // ran to its end with no cause
};

class SessionResult {
 public:
  // Keeps `cause` if none is kept yet, or if it is a stop; kNone is ignored.
  void Record(const Cause& cause);
  // A listed file that is not stored or an entry that was refused, for `cause` (kNone: no cause
  // of its own, as for a file a stop left unfetched): Record, and the installed state is not
  // to be renewed.
  void RecordMissingFile(const Cause& cause);
  void SetState(SessionState state);
  // The session ran to its end: it completed when no cause was kept. Returns whether.
  bool Complete();
  // A new session: nothing recorded.
  void Clear();

  SessionOutcome Outcome() const;
  patch::Cause Kept() const;
  ExitStatus Status() const;
  bool Failed() const;
  bool FilesMissing() const;
  SessionState State() const;
  bool Completed() const;

 private:
  mutable std::mutex m_Mutex;
  SessionOutcome m_Outcome;  // guarded by m_Mutex
};

}  // namespace patch
