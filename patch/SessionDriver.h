// SessionDriver: how a host runs patch sessions. The window and the console both use it: they
// start a session, stop it, ask for a FILE CHECK, and read what the last session came to; they
// draw only what the session posts to their PatchHost. Free of GTK.
//
// Each session is an engine of its own (patch/CPatchEngine.h) with its own stop control, made
// by Start or FileCheck and kept until the next one or the driver's end, so a stop never
// outlives its session. FileCheck stops a running session and, once the new session holds the
// install folder's lock, forgets the installed state (patch/FileLists.h) and deletes the shader
// cache the game rebuilds; the session is a full check with the pack check.
//
// Stop waits for the worker, running `messagePump` meanwhile so boxes the worker shows stay
// answerable; Stopping() is true during that wait, and hosts must not start or end sessions
// from inside it (the window defers its close). Ownership: the host and the pack controller are
// the caller's and outlive the driver. Thread-safety: the owner's thread only, except
// RequestStop (any thread) and the control it returns (any thread, also a signal handler).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SessionControl.h"
#include "pack/PackCtrl.h"
#include "patch/CPatchEngine.h"
#include "patch/PatchHost.h"
#include "patch/SessionChecks.h"
#include "patch/SessionResult.h"

namespace patch {

// What every session of a driver is run with; the defaults are the window's.
struct SessionSettings {
  // Runs while a stop waits for the worker (default: a short sleep).
  std::function<void()> messagePump;
  // Failed transfers are retried this often before the session gives up; negative: without end.
  int retryLimit = -1;
  // The first pause between failed transfers (then doubled); default the client's.
  std::optional<std::chrono::milliseconds> retryPause;
  // Where each transfer's failure cause is printed; null: nowhere.
  std::FILE* causeStream = nullptr;
  // Where the session's choices are said (a delta not used); null: in the error report only.
  std::FILE* noticeStream = nullptr;
  // Override "OPT_MAX_TRANSFERS" and "OPT_MAX_RECV_SPEED"; negative keeps "LauncherMod.ini"'s.
  int maxTransfers = -1;
  int64_t maxRecvSpeed = -1;
  // What a self-update restart passes on; default this process's arguments.
  std::optional<std::vector<std::string>> restartArguments;
};

class SessionDriver {
 public:
  enum class StartResult {
    kStarted,
    kFolderBusy,  // another launcher works in the folder; it said so in a box, nothing written
    kFailed,      // the worker could not be started, or the folder cannot be locked
  };

  SessionDriver(PatchHost& host, pack::PackCtrl& pack, SessionSettings settings = {});
  ~SessionDriver();
  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  // Ends the last session (stopping it if it runs) and starts a new one with `checks`.
  StartResult Start(SessionChecks checks);
  // The FILE CHECK: see above.
  StartResult FileCheck();
  // Stops the running session and waits for it; nothing when none runs.
  void Stop();
  // Stop, then the session's engine goes (and with it the folder lock and "new_gamedata");
  // what it came to is forgotten.
  void Close();
  // Asks the running session to stop without waiting.
  void RequestStop();
  // The running (or last) session's control; null before the first Start.
  core::SessionControl* Control();

  // True when no session was started or the last one's worker has returned.
  bool Ended() const;
  // True while Stop waits for a worker.
  bool Stopping() const { return m_StopDepth > 0; }

  // What the last session came to (patch/SessionResult.h); before any session: not
  // completed, no cause.
  SessionOutcome Outcome() const;
  // Game files the last session fetched (as packages or as deltas), of them those that came as
  // deltas, and the bytes of their packages and deltas.
  uint32_t FilesFetched() const;
  uint32_t DeltasUsed() const;
  uint64_t PackageBytes() const;
  // Packages the last session's stop kept for the next start.
  int32_t PackagesKept() const;

 private:
  // Start's work; `repair` adds FileCheck's deletions once the new session holds the folder.
  StartResult Begin(SessionChecks checks, bool repair);

  PatchHost& m_Host;
  pack::PackCtrl& m_Pack;
  const SessionSettings m_Settings;
  std::unique_ptr<CPatchEngine> m_Engine;
  int m_StopDepth = 0;
};

}  // namespace patch
