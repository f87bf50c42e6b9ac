// CDownloadClient: fetches the files of the patch server (version file, lists, delete list,
// game file packages, the launcher) into local files over FTP or HTTP with libcurl.
//
// Download() retries, switching transport by "Connect_Mode" and the retry count, until the file
// arrives, the session's stop flag is set, or (with SetRetryLimit, for runs without a window)
// the limit of retries is used up, or a retry cannot help (TransferAttempt.h: with a limit, a
// timeout before the first byte; with BadData::kFinal, for version.txt, the lists and the delete
// list, an HTTP 4xx or a page, in the window too): the client then records the last attempt's
// cause in the session's result and sets the stop flag, ending the session. Without a limit it
// retries without end, as the window expects. The translate list gives up after 4 attempts, the
// delta index (patch/DeltaIndex.h) and its signature after one, without a cause kept or
// printed, an
// address longer than kMaxAddressBytes is never requested, and a local file that cannot be opened
// is not retried (no transfer can mend it). A transfer counts as failed when libcurl reports an
// error, when the server answers with an HTTP status of 400 or more, when the local file cannot
// be written or read back, or when it starts with "<!" (an HTML page instead of the file); each
// failure and each success is logged in the error report (report::WriteSessionReport), and each
// failure's cause (address, host and port, libcurl's words or the HTTP status, the local file and
// errno) is kept (LastCause) and, with SetCauseStream, printed as one line. Waits between attempts
// grow (pause, 2x, 4x, ... up to 16x) when a limit is set, and a stop ends them within
// kStopPollInterval. A retried transfer resumes from the bytes already received (FTP REST; HTTP
// Range, unless the server answered a range request with the whole file or a range error, after
// which it starts over); FTP also resumes a partial file left by an earlier session, and no
// transport resumes bytes that were a page. "OPT_TIMEOUT" is the time a transfer may go without
// receiving a byte, not a limit on the whole transfer. The file bar follows the transfer through
// WM_PATCH_PROGRESS and WM_PATCH_RANGE; each new file and each retry wait shows a status line.
//
// With core::Deployment().httpsTransport, the HTTP transport requests https:// addresses on the
// server record's host and port, with the server's certificate and host name verified against
// the system's CA store and the deployment's caFile; "Connect_Mode" then never picks FTP, and
// no redirect leaves HTTPS. A connection that cannot be trusted fails the attempt like an
// unreachable server, its cause naming the host and libcurl's words.
//
// What an attempt's outcome means (done, retry after which wait, resume from where, give up with
// which cause) is patch/TransferAttempt.h's rule; the retry limit and pause form the client's
// RetrySchedule. The transfer pool (patch/TransferPool.h) runs many downloads of game files at
// once with the same rule: it uses the attempt pieces below (transport choice, address, handle
// options, the outcome's report lines and cause, the retry wait's messages) with a
// TransferAttempt per file.
//
// Ownership: the client owns its libcurl handle; the stop flag, the host, the settings and the
// result are the engine's and must outlive the client. m_UseFtp, the transport of the next
// attempt, is process-wide. Thread-safety: a client is used by one thread (the session's
// worker); the callbacks run on that thread inside Transfer().
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/CStringTable.h"
#include "app/LauncherMod.h"
#include "core/Tinystr.h"
#include "patch/CurlHandle.h"
#include "patch/PatchHost.h"
#include "patch/RetrySchedule.h"
#include "patch/SessionResult.h"
#include "patch/TransferAttempt.h"
#include "platform/File.h"

namespace patch {

// kFailed: logged and waited for; worth a retry.
// kRefused: the address is too long and was never requested, or the local file cannot be
// opened; no retry can help.
// kGaveUp: the attempt's verdict was to give up (TransferAttempt's kGiveUp).
enum class TransferResult { kOk, kFailed, kRefused, kGaveUp };

// Whether bad data from the server (an HTTP 4xx, a page) is retried like any failure, or ends
// the download at once: a publisher writes the lists and the delete list before version.txt
// names their release, and replaces version.txt in one step, so for these files the same
// address gives the same answer in 15 s as now.
enum class BadData { kRetried, kFinal };

class CDownloadClient {
 public:
  // The display name that is tried 4 times only, without waits.
  static constexpr std::u16string_view kTranslateListName = u"GameDataTranslateFileList.txt";
  // The display name whose transfers show "Sync..." and are not logged.
  static constexpr std::u16string_view kQuietName = u"map\\map.nif";

  // Transport of the next attempt (true: FTP), shared by every client of the process.
  static std::atomic<bool> m_UseFtp;

  CDownloadClient(std::atomic<bool>& stopRequested, PatchHost& host,
                  const app::LauncherModSettings& settings);
  CDownloadClient(const CDownloadClient&) = delete;
  CDownloadClient& operator=(const CDownloadClient&) = delete;

  void SetServer(std::u16string_view serverAddress, std::u16string_view remoteFolder);
  void SetVersionDir(std::u16string_view versionDir) { m_VersionDir.Assign(versionDir); }
  const core::Tinystr& VersionDir() const { return m_VersionDir; }
  // The pause between failed attempts (1 s unless changed).
  void SetRetryPause(std::chrono::milliseconds pause) { m_Schedule.pause = pause; }
  // Retries after the first attempt before a download gives up and ends the session; negative
  // (the default): no limit.
  void SetRetryLimit(int32_t limit) { m_Schedule.limit = limit; }
  const RetrySchedule& Schedule() const { return m_Schedule; }
  // Where each failed attempt's cause is printed (nullptr, the default: nowhere).
  void SetCauseStream(std::FILE* out) { m_CauseStream = out; }
  std::FILE* CauseStream() const { return m_CauseStream; }
  // Where a download that gives up records its cause (nullptr: nowhere).
  void SetResult(SessionResult* result) { m_Result = result; }
  const Cause& LastCause() const { return m_LastCause; }
  int32_t RetryCount() const { return m_Attempt.Retries(); }
  uint32_t TotalBytes() const { return m_TotalBytes; }
  // Game files delivered as packages since construction (NoteFetched; the lists, the launcher
  // and deltas apart).
  uint32_t FilesFetched() const { return m_FilesFetched; }
  // The bytes of their packages, as they came from the server.
  uint64_t PackageBytes() const { return m_PackageBytes; }
  void ResetTotalBytes() { m_TotalBytes = 0; }

  // Creates a fresh handle with the options of the current transport; false when libcurl
  // cannot provide one (transfers then fail and are retried). The connections of earlier
  // downloads stay open for the next ones; a retry opens a fresh one.
  bool SetupCurl();
  // Sets the options of a transfer over FTP (`useFtp`) or HTTP(S) on `curl`, libcurl's error
  // words going to `errorText` (CURL_ERROR_SIZE bytes, outliving the transfer). The body and
  // progress callbacks are the caller's.
  void ConfigureHandle(CURL* curl, bool useFtp, char* errorText) const;
  // Fetches `remote` (relative to the server's data directory) into the game path `local`,
  // adding `size` to TotalBytes() on success (a list or the launcher: no game file counted in
  // FilesFetched()). `name` is the display name.
  bool Download(std::u16string_view name, std::u16string_view remote, std::u16string_view local,
                uint32_t size, BadData badData = BadData::kRetried);
  // One attempt, without the transport choice; a failure worth a retry waits first. `size`
  // is the file's listed length (0 when not listed), for the status that names it.
  TransferResult Transfer(std::u16string_view name, std::u16string_view remote,
                          std::u16string_view local, uint64_t size);
  // Up to `attempts` attempts, counted as one download's retries (the waits grow, the console
  // says "retry N of attempts-1"), for a file the session can do without: using them up does
  // not end the session. kOk, or the last attempt's result (LastCause() says why).
  TransferResult TransferWithin(std::u16string_view name, std::u16string_view remote,
                                std::u16string_view local, int32_t attempts);

  // The pieces of one attempt, for downloads that keep their own retry count (`retries`).
  // The transport (true: FTP) for an attempt after `retries` failed ones whose last used
  // `current`; it becomes the process-wide transport too. A download run beside others passes
  // its own last transport, so their switches do not undo each other.
  bool ChooseTransport(int32_t retries, bool current);
  // Shows the status line of the file `name` of listed length `size` starting ("Sync..." for
  // the map file).
  void AnnounceFile(std::u16string_view name, uint64_t size);
  // Forms the file's address for the current transport; false, logged, when the address is too
  // long ever to be requested.
  bool PrepareAttempt(std::u16string_view remote, std::u16string* address, std::string* request);
  // Logs a finished attempt judged `verdict` after `retries` failed ones: the success line, or
  // the failure line with its cause kept (and printed unless it is the last attempt's).
  void LogOutcome(std::u16string_view name, const std::u16string& address, bool usedFtp,
                  const AttemptVerdict& verdict, int32_t retries);
  // The retry wait's report line, status line and printed notice before retry `retries`,
  // without the wait of `pause` itself.
  void AnnounceRetryWait(std::u16string_view name, bool usedFtp, int32_t retries,
                         std::chrono::milliseconds pause);
  // Ends the session with the last cause after a download used up its retries.
  void GiveUp();
  // Counts a delivered game file of `size` bytes, whose package had `packageBytes`, in
  // TotalBytes(), FilesFetched() and PackageBytes(). A delta is no file in FilesFetched():
  // whether it delivers one is known once it is rebuilt (CPatchEngine::DeltasUsed).
  void NoteFetched(uint32_t size, uint64_t packageBytes, bool delta = false) {
    m_TotalBytes += size;
    m_PackageBytes += packageBytes;
    if (!delta) ++m_FilesFetched;
  }

  struct Target {
    platform::File file;  // not open when the local file could not be opened
    int64_t resumeOffset = 0;
    int writeError = 0;   // errno of a failed write into the file
    int64_t written = 0;  // bytes this attempt wrote
  };
  // A non-empty file is appended to and resumed from its size when the attempt resumes
  // (TransferAttempt::Resumes); otherwise it is created or truncated. A file that cannot be
  // opened is logged.
  Target OpenTarget(std::u16string_view local) const;

  // libcurl's callbacks: download total and bytes so far; bytes of the body.
  int OnCurlProgress(int64_t total, int64_t now);
  static size_t OnCurlWrite(const char* data, size_t size, size_t count, Target* target);

 private:
  bool StopRequested() const { return m_StopRequested.load(); }
  void Post(PatchNotification notification);
  // The translate list's schedule: 4 attempts whatever the limit (its waits are not taken).
  RetrySchedule ScheduleFor(std::u16string_view name, BadData badData) const;
  // Transfer under `schedule`.
  TransferResult TransferUnder(std::u16string_view name, std::u16string_view remote,
                               std::u16string_view local, uint64_t size,
                               const RetrySchedule& schedule);
  // Announces the wait before the next attempt of `name` and waits `pause` or until a stop.
  void WaitToRetry(std::u16string_view name, std::chrono::milliseconds pause);
  // Keeps the cause of a failed attempt and prints it when asked to, if a retry follows (a stop
  // and the last attempt's cause are not printed: the launcher prints the run's cause once at
  // the end).
  void NoteFailure(const Cause& cause, bool retried);
  // The first bytes of the file `local` into `buffer`; false when it cannot be read back.
  static bool ReadHead(std::u16string_view local, char (&buffer)[4], std::string_view* head);

  std::atomic<bool>& m_StopRequested;
  PatchHost& m_Host;
  const app::LauncherModSettings& m_Settings;
  app::CStringTable m_Strings;
  // Its connections carry the client's downloads one after another: the session's start
  // (version file, release record, lists, delete list) goes over one connection.
  CurlMultiHandle m_Multi;
  CurlHandle m_Curl;
  TransferAttempt m_Attempt;  // the current download's
  uint32_t m_TotalBytes = 0;
  uint32_t m_FilesFetched = 0;
  uint64_t m_PackageBytes = 0;
  core::Tinystr m_ServerAddress;
  core::Tinystr m_RemoteFolder;
  core::Tinystr m_VersionDir;
  RetrySchedule m_Schedule;
  // TransferWithin's own limit while it runs.
  std::optional<RetrySchedule> m_Bounded;
  std::FILE* m_CauseStream = nullptr;
  SessionResult* m_Result = nullptr;
  Cause m_LastCause;
  CURLcode m_LastCode = CURLE_OK;  // of the attempt m_LastCause is
  int32_t m_LastRetries = 0;       // the retries before that attempt
  char m_ErrorText[CURL_ERROR_SIZE] = {};
};

}  // namespace patch
