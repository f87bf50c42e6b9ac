// SelfUpdate: the session step that replaces "Launcher.exe" when the server lists a new one,
// and the restart that follows.
//
// Run(), on the session's worker thread after the delete list is applied:
//   1. no "launcher.exe" in g_NewFileList: box "Important file miss" / "Upgrade Error", state 2;
//   2. the installed launcher is current (the engine's loose, full-mode compare): state 0;
//   3. download "_Launcher.exe" into "<prefix>new_gamedata\_Launcher.exe" (state 0; a download
//      that ends without the file, by a stop, returns at once);
//   3a. with a key configured, the signature file is fetched first; a listed launcher this
//      install refused before under the same key with the same signature file
//      (RefusedLauncherUpdate.h) is not downloaded again: the notice says so, state 5;
//   4. the signature: with core::Deployment().updatePublicKey set, "_Launcher.exe.sig" is
//      fetched (kSignatureAttempts attempts, counted as one download's retries) and must be a
//      valid Ed25519 signature of the package (LauncherSignature.h); otherwise the update is
//      refused like a checksum error: the notice, package removed, state 5, and the entry is
//      kept as refused unless the signature could not be fetched for a server or network fault
//      or a stop. With a signed release record in force (SetRelease) the
//      package must also be the record's "Launcher.exe" package, and the signature is checked
//      with the key that signed the record (after a rotation, the new key signs both).
//      Without a key the report says the update is unsigned;
//   5. unpack to "<prefix>new_gamedata\Launcher.exe" without a CRC check or password (state 3
//      on failure);
//   6. CRC-32C against the list: on a mismatch the report gets "%u:%u" (listed, computed), the
//      unpacked file is deleted, state 5;
//   7. zone check: the unpacked file's version label (platform/VersionLabel.h) must have an
//      "InternalName" equal to core::Deployment().zoneLabel; otherwise box "Wrong Zone
//      Version" / "--Upgrade--Self close" and the process ends with exit code 0, launcher
//      untouched;
//   8. the new launcher is written beside "<prefix>Launcher.exe" (mode 0755), flushed and
//      renamed over it, so a crash leaves the old or the new launcher, never a broken one. On
//      failure the report gets "%s -> %s copy fail." and the session goes on;
//   9. g_OldFileList gets a copy of the entry, the target gets the listed time, a kept refusal is
//      forgotten; restart.
// "Debugger output" of the original goes to the session's error report. Every step that leaves
// the listed launcher not installed (3 to 6 and 8; not a stop) gives Result::cause, the run's
// cause: the download's last attempt (server 3, bad data 4), a refusal (bad data; server when
// the signature could not be fetched for a server fault, and the notice then says "signature
// not fetched" with the transfer's words), a damaged package or another CRC-32C (bad data), a
// launcher that cannot be written (not stored). A refusal's notice ("Launcher.exe update
// refused: signature bad; ...") goes to the error report and is Result::notice and the cause's
// text; the session says it once on the console (as the run's cause, or at once when the run
// has another) and on the window's status line.
//
// Restart() is the session's restart after Run() asked for one: delete
// "<prefix>GameDataFileList_old.txt" (the next session compares every file), then replace the
// process with "<prefix>Launcher.exe" and the arguments "Launcher.exe -noreborn <arguments>".
// It returns only when the exec failed: the errno value, after a report line; the session
// may then go on with the running launcher (the new one is already in place).
//
// The exec and the process end are injectable for tests (defaults: platform::ReplaceProcess
// and platform::EndProcess). The client, host, pack and stop flag are the engine's and must
// outlive this object. Used on the session's worker thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/FileListMap.h"
#include "patch/PatchHost.h"
#include "patch/ReleaseRecord.h"
#include "patch/SessionState.h"

namespace patch {

class SelfUpdate {
 public:
  // Single attempts at the signature file: a missing one must not keep the session waiting.
  static constexpr int kSignatureAttempts = 3;
  // The largest launcher package the signature check reads.
  static constexpr size_t kMaxLauncherBytes = 256u << 20;

  struct Result {
    bool restart = false;                    // "Launcher.exe" was replaced; call Restart()
    SessionState state = SessionState::kOk;  // the session's state after the update
    std::string notice;                      // a refusal said to the player; empty: none
    // Why the launcher was not brought up to date (the run's cause); kNone when it is current,
    // was replaced, or a stop ended the update.
    Cause cause;
  };

  // True when the installed launcher differs from `entry` (the engine's NeedsUpdate with
  // installed CRC 0, mode 2, not in pack).
  using NeedsUpdateFn = std::function<bool(const FILELIST& entry)>;
  // Replaces the process; returns only on failure, with an errno value.
  using ExecFn = std::function<int(const std::string& path, const std::vector<std::string>& argv)>;
  // Ends the process with the exit code; in tests it may return.
  using EndProcessFn = std::function<void(int exitCode)>;

  SelfUpdate(CDownloadClient& client, PatchHost& host, pack::PackCtrl& pack,
             const std::atomic<bool>& stopRequested, NeedsUpdateFn needsUpdate);
  SelfUpdate(const SelfUpdate&) = delete;
  SelfUpdate& operator=(const SelfUpdate&) = delete;

  // Prefix of the local paths (".\" unless changed).
  void SetWorkPrefix(std::u16string_view prefix) { m_WorkPrefix = prefix; }
  void SetExec(ExecFn exec) { m_Exec = std::move(exec); }
  void SetEndProcess(EndProcessFn endProcess) { m_EndProcess = std::move(endProcess); }
  // The session's accepted record (ReleaseGuard.h), the engine's; null: none in force.
  void SetRelease(const ReleaseRecord* record) { m_Release = record; }

  Result Run();
  int Restart(const std::vector<std::string>& arguments);

 private:
  struct FetchedSignature {
    std::optional<std::string> bytes;  // none when it could not be fetched
    bool lasting = true;  // false: not fetched for a server fault or a stop, which says nothing
    Cause failure;        // why it was not fetched; kNone for a stop
  };
  // Fetches the signature file to `local` and reads it; the file is removed either way.
  FetchedSignature FetchSignature(const std::u16string& local);
  // Why the package fails the check of the configured key with `signature`; empty when accepted
  // or no key is configured.
  std::string SignatureProblem(const std::u16string& package,
                               const std::optional<std::string>& signature);
  // A refused update: the notice in the report, the result with it as a cause of `kind`.
  static Result Refused(const std::string& notice, CauseKind kind);
  bool ZoneMatches(const std::u16string& unpacked);
  // Writes the unpacked launcher over `target`; 0 or an errno value.
  int Replace(const std::u16string& unpacked, const std::u16string& target);
  std::u16string Path(std::u16string_view name) const;

  CDownloadClient& m_Client;
  PatchHost& m_Host;
  pack::PackCtrl& m_Pack;
  const std::atomic<bool>& m_StopRequested;
  NeedsUpdateFn m_NeedsUpdate;
  ExecFn m_Exec;
  EndProcessFn m_EndProcess;
  std::u16string m_WorkPrefix = u".\\";
  const ReleaseRecord* m_Release = nullptr;
};

}  // namespace patch
