#include "patch/CDownloadClient.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "patch/DeltaIndex.h"
#include "patch/DeltaIndexSignature.h"
#include "patch/DownloadAddress.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"
#include "report/VerifiedTls.h"

namespace patch {
namespace {

// The delta index and its signature: optional, one attempt.
bool DeltaFile(std::u16string_view name) {
  return name == kDeltaIndexName || name == kDeltaIndexSignatureName;
}

// libcurl's receive buffer, the most a transfer reads at once: its default of 16 KiB took
// three times the receive calls and twice the polls of a fresh install (the curl tool reads
// 100 KiB at a time).
constexpr long kReceiveBufferBytes = 128 * 1024;

// libcurl takes a plain function, so the object comes back through the pointer set as
// CURLOPT_XFERINFODATA. A non-zero return makes libcurl end the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int ProgressTrampoline(void* client, curl_off_t downloadTotal, curl_off_t downloaded,
                       curl_off_t /*uploadTotal*/, curl_off_t /*uploaded*/) {
  return static_cast<CDownloadClient*>(client)->OnCurlProgress(downloadTotal, downloaded);
}

size_t WriteTrampoline(char* data, size_t size, size_t count, void* target) {
  return CDownloadClient::OnCurlWrite(data, size, count,
                                      static_cast<CDownloadClient::Target*>(target));
}

// Every pattern takes the same arguments (transport word, address, integer code), so LogOutcome
// can pass them without knowing which one it got. A new pattern must keep that order.
const char16_t* FaultPattern(TransferFault fault) {
  switch (fault) {
    case TransferFault::kFileNotFound:
      return u"%s:%s\n dumpfile Error: FileNotFound res: %d";
    case TransferFault::kFileBroken:
      return u"%s:%s\n dumpfile Error: FileBroken res: %d";
    default:
      return u"%s:%s\n dumpfile Error: Fail res: %d";
  }
}

}  // namespace

// Shared by all clients: a transport chosen by one is the current one for the others too.
std::atomic<bool> CDownloadClient::m_UseFtp{true};

// An atomic cannot be copied, so the client refers to the caller's stop flag. The flag must
// outlive the client, and GiveUp raises it for everyone who watches it.
CDownloadClient::CDownloadClient(std::atomic<bool>& stopRequested, PatchHost& host,
                                 const app::LauncherModSettings& settings)
    : m_StopRequested(stopRequested), m_Host(host), m_Settings(settings) {}

void CDownloadClient::SetServer(std::u16string_view serverAddress,
                                std::u16string_view remoteFolder) {
  m_ServerAddress.Assign(serverAddress);
  m_RemoteFolder.Assign(remoteFolder);
}

bool CDownloadClient::SetupCurl() {
  m_Curl.reset();
  m_Curl = NewCurlHandle();
  if (!m_Curl) return false;
  if (!m_Multi) m_Multi.reset(curl_multi_init());
  CURL* curl = m_Curl.get();
  ConfigureHandle(curl, m_UseFtp.load(), m_ErrorText);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteTrampoline);
  return true;
}

void CDownloadClient::ConfigureHandle(CURL* curl, bool useFtp, char* errorText) const {
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, static_cast<long>(m_Settings.noSignal));
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_Settings.connectTimeout));
  // "OPT_TIMEOUT" is the time without a byte received: a large file on a slow line still
  // arrives, a stalled one is given up on.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_Settings.timeout));
  // An error status is a failed attempt, never the file's content.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, static_cast<long>(m_Settings.forbidReuse));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  if (useFtp) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, m_Settings.noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, static_cast<long>(m_Settings.ftpUseEpsv));
  } else {
    curl_easy_setopt(curl, CURLOPT_HEADER, static_cast<long>(m_Settings.header));
  }
  // Also on a handle first set up for FTP: its first transfer is an HTTPS one all the same.
  const core::DeploymentSettings& deployment = core::Deployment();
  if (deployment.httpsTransport) {
    report::RequireVerifiedTls(curl, deployment.caFile);
    // HTTP/2 where the server offers it (ALPN): transfers at once share one connection as
    // streams, and a transfer waits for a connection being made rather than open another.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  }
}

bool CDownloadClient::ChooseTransport(int32_t retries, bool current) {
  // With HTTPS, "Connect_Mode" never switches to FTP: that would send the files over a
  // transport that nothing verifies.
  if (core::Deployment().httpsTransport) {
    m_UseFtp.store(false);
    return false;
  }
  const int32_t r = retries;
  const bool tenth = r > 0 && r % 10 == 0;
  bool ftp = current;
  switch (m_Settings.connectMode) {
    case 0:
      ftp = true;
      break;
    case 1:
      ftp = false;
      break;
    case 3:
      ftp = tenth ? !current : false;
      break;
    case 4:
      ftp = r > 0 ? !current : current;
      break;
    default:  // 2 and any unknown value
      ftp = tenth ? !current : true;
      break;
  }
  m_UseFtp.store(ftp);
  return ftp;
}

bool CDownloadClient::Download(std::u16string_view name, std::u16string_view remote,
                               std::u16string_view local, uint32_t size, BadData badData) {
  const RetrySchedule schedule = ScheduleFor(name, badData);
  m_Attempt.ForgetHeld();
  for (;;) {
    if (StopRequested()) return false;
    ChooseTransport(m_Attempt.Retries(), m_UseFtp.load());
    if (m_Attempt.Retries() > 0) SetupCurl();
    const bool usedFtp = m_UseFtp.load();
    const TransferResult result = TransferUnder(name, remote, local, size, schedule);
    if (result == TransferResult::kOk) {
      m_TotalBytes += size;
      m_Attempt.ResetRetries();
      return true;
    }
    if (result == TransferResult::kRefused) {
      m_Attempt.ResetRetries();
      if (m_Schedule.limit >= 0 && !DeltaFile(name)) GiveUp();
      return false;
    }
    // Before its limit: a retry cannot help, also in the window.
    if (result == TransferResult::kGaveUp && !schedule.LimitReached(m_Attempt.Retries())) {
      m_Attempt.ResetRetries();
      if (!DeltaFile(name)) GiveUp();
      return false;
    }
    if (schedule.LimitReached(m_Attempt.Retries())) {
      m_Attempt.ResetRetries();
      if (DeltaFile(name)) {
        // Optional: without it every file comes as its package.
      } else if (name != kTranslateListName) {
        GiveUp();
      } else if (!StopRequested()) {
        // The translate list is optional: its bar is left full.
        Post(PatchNotification::Range(kFileBar, 1));
        Post(PatchNotification::Progress(kFileBar, 1));
      }
      return false;
    }
    report::WriteSessionReport(usedFtp ? u"Ftp retry(%d)!!\n" : u"Http retry(%d)!!\n",
                               m_Attempt.Retries());
    m_Attempt.CountRetry();
    if (StopRequested()) return false;
  }
}

TransferResult CDownloadClient::TransferWithin(std::u16string_view name, std::u16string_view remote,
                                               std::u16string_view local, int32_t attempts) {
  m_Attempt.ForgetHeld();
  m_Bounded = RetrySchedule{m_Schedule.pause, std::max(attempts - 1, 0)};
  TransferResult result = TransferResult::kFailed;
  while (!StopRequested()) {
    result = Transfer(name, remote, local, 0);
    if (result != TransferResult::kFailed || m_Bounded->LimitReached(m_Attempt.Retries())) break;
    m_Attempt.CountRetry();
  }
  m_Attempt.ResetRetries();
  m_Bounded.reset();
  return result;
}

RetrySchedule CDownloadClient::ScheduleFor(std::u16string_view name, BadData badData) const {
  RetrySchedule schedule = m_Schedule;
  if (m_Bounded) {
    schedule = *m_Bounded;
  } else if (DeltaFile(name)) {
    schedule = {std::chrono::milliseconds(0), 0};
  } else if (name == kTranslateListName) {
    schedule = {std::chrono::milliseconds(0), 3};
  }
  schedule.badDataFinal = badData == BadData::kFinal;
  return schedule;
}

void CDownloadClient::AnnounceFile(std::u16string_view name, uint64_t size) {
  if (name == kQuietName) {
    Post(PatchNotification::FileStarted(u"Sync...", size));
    return;
  }
  std::u16string text(m_Strings.GetText(u"IDS_DOWNLOAD"));
  text.append(name);
  Post(PatchNotification::FileStarted(text, size));
}

bool CDownloadClient::PrepareAttempt(std::u16string_view remote, std::u16string* address,
                                     std::string* request) {
  const bool useFtp = m_UseFtp.load();
  const Scheme scheme = useFtp                              ? Scheme::kFtp
                        : core::Deployment().httpsTransport ? Scheme::kHttps
                                                            : Scheme::kHttp;
  *address = BuildAddress(scheme, m_ServerAddress.View(), m_RemoteFolder.View(),
                          m_VersionDir.View(), remote);
  if (!useFtp) *address = AppendTimeQuery(*address, platform::LocalCalendar(platform::Now()));
  if (!ToRequestAddress(*address, request)) {
    report::WriteSessionReport(u"Address longer than %d bytes, not requested: %s",
                               static_cast<int>(kMaxAddressBytes), *address);
    return false;
  }
  return true;
}

TransferResult CDownloadClient::Transfer(std::u16string_view name, std::u16string_view remote,
                                         std::u16string_view local, uint64_t size) {
  return TransferUnder(name, remote, local, size, ScheduleFor(name, BadData::kRetried));
}

TransferResult CDownloadClient::TransferUnder(std::u16string_view name, std::u16string_view remote,
                                              std::u16string_view local, uint64_t size,
                                              const RetrySchedule& schedule) {
  const bool useFtp = m_UseFtp.load();
  const int32_t retries = m_Attempt.Retries();
  std::u16string address;
  std::string request;
  if (retries == 0) AnnounceFile(name, size);
  // Checked before the local file is touched: a longer address can never be requested.
  if (!PrepareAttempt(remote, &address, &request)) {
    return TransferResult::kRefused;
  }

  Target target = OpenTarget(local);
  if (!target.file.IsOpen()) {
    m_LastCode = CURLE_OK;
    m_LastRetries = retries;
    NoteFailure(TransferAttempt::CauseOf(CURLE_OK, 0, TransferFault::kFail, request, local,
                                         target.file.Error(), m_ErrorText),
                false);
    return TransferResult::kRefused;
  }
  CURLcode code = CURLE_FAILED_INIT;
  long httpStatus = 0;
  m_ErrorText[0] = '\0';
  if (m_Curl) {
    CURL* curl = m_Curl.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.c_str());
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(target.resumeOffset));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    // A retry does not trust the connection the failed attempt used.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, static_cast<long>(retries > 0));
    code = PerformUntilStopped(curl, m_Multi.get(), m_StopRequested);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
  }
  if (!target.file.Close() && code == CURLE_OK) {
    code = CURLE_WRITE_ERROR;
    target.writeError = target.file.Error();
  }

  AttemptOutcome outcome;
  outcome.code = code;
  outcome.httpStatus = httpStatus;
  outcome.usedFtp = useFtp;
  outcome.resumeOffset = target.resumeOffset;
  outcome.received = target.written;
  outcome.localError = target.writeError;
  char head[4] = {};
  if (code == CURLE_OK) outcome.headReadable = ReadHead(local, head, &outcome.head);
  outcome.request = request;
  outcome.local = local;
  outcome.errorText = m_ErrorText;
  const AttemptVerdict verdict = m_Attempt.Judge(outcome, schedule);
  LogOutcome(name, address, useFtp, verdict, retries);
  if (verdict.step == AttemptVerdict::Step::kDone) return TransferResult::kOk;
  if (verdict.step == AttemptVerdict::Step::kGiveUp) return TransferResult::kGaveUp;
  // The translate list is tried again at once.
  if (verdict.step == AttemptVerdict::Step::kRetry && name != kTranslateListName) {
    WaitToRetry(name, verdict.wait);
  }
  return TransferResult::kFailed;
}

void CDownloadClient::LogOutcome(std::u16string_view name, const std::u16string& address,
                                 bool usedFtp, const AttemptVerdict& verdict, int32_t retries) {
  const char16_t* word = usedFtp ? u"FTP" : u"HTTP";
  if (verdict.fault == TransferFault::kNone) {
    if (name != kQuietName) report::WriteSessionReport(u"%s %s", word, address);
    return;
  }
  report::WriteSessionReport(FaultPattern(verdict.fault), word, address,
                             static_cast<int>(verdict.code));
  m_LastCode = verdict.code;
  m_LastRetries = retries;
  // A server without deltas is no failure of the session's.
  if (!DeltaFile(name)) NoteFailure(verdict.cause, verdict.step == AttemptVerdict::Step::kRetry);
}

void CDownloadClient::NoteFailure(const Cause& cause, bool retried) {
  m_LastCause = cause;
  // The last attempt's cause is the run's: the launcher prints it once at the end.
  if (m_CauseStream != nullptr && cause.kind != CauseKind::kStopped && retried) {
    m_Host.PrintLine(m_CauseStream, "Launcher: " + CauseText(m_LastCause));
  }
}

void CDownloadClient::GiveUp() {
  if (m_LastCause.kind == CauseKind::kStopped || StopRequested()) return;
  if (m_Result != nullptr) m_Result->Record(m_LastCause);
  // Said in the report before the stop below silences it.
  report::WriteSessionReport(u"Download given up: %s", CauseText(m_LastCause));
  // A download given up before its first retry (a retry could not help) just ends.
  if (m_CauseStream != nullptr && m_Schedule.limit >= 0 && m_LastRetries > 0) {
    m_Host.PrintLine(m_CauseStream,
                     "Launcher: giving up after " + std::to_string(m_LastRetries) + " retries");
  }
  m_StopRequested.store(true);
}

void CDownloadClient::WaitToRetry(std::u16string_view name, std::chrono::milliseconds pause) {
  AnnounceRetryWait(name, m_UseFtp.load(), m_Attempt.Retries(), pause);
  // A stop ends the wait too, not only the transfer.
  const auto end = std::chrono::steady_clock::now() + pause;
  while (!StopRequested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kStopPollInterval, end - std::chrono::steady_clock::now()));
  }
}

void CDownloadClient::AnnounceRetryWait(std::u16string_view name, bool usedFtp, int32_t retries,
                                        std::chrono::milliseconds pause) {
  static constexpr char16_t kSpinner[] = u"\\|/-";
  const char16_t spinner[] = {kSpinner[retries % 4], u'\0'};
  // The words say what failed: "can't connect" only for a connection that was not made.
  const std::u16string text = core::FormatString(
      u"%s %s, Waiting to retry download: %s ... %s", usedFtp ? u"Ftp" : u"Http",
      core::ToWide(TransferAttempt::WaitReason(m_LastCode, m_LastCause)), name, spinner);
  report::WriteSessionReport(u"%s", text);
  Post(PatchNotification::RetryWait(text));
  if (m_CauseStream != nullptr && m_Schedule.limit >= 0) {
    m_Host.PrintLine(m_CauseStream, "Launcher: retry " + std::to_string(retries + 1) + " of " +
                                        std::to_string(ScheduleFor(name, BadData::kRetried).limit) +
                                        " in " + std::to_string(pause.count()) + " ms");
  }
}

CDownloadClient::Target CDownloadClient::OpenTarget(std::u16string_view local) const {
  const std::string path = core::ToNarrow(local);
  const bool resume = m_Attempt.Resumes(m_UseFtp.load());
  const platform::PathInfo info = resume ? platform::GetPathInfo(path) : platform::PathInfo{};
  Target target;
  if (info.kind == platform::PathKind::kFile && info.size > 0) {
    target.file = platform::File::Open(path, platform::File::Mode::kAppend);
    target.resumeOffset = static_cast<int64_t>(info.size);
  } else {
    target.file = platform::File::Open(path, platform::File::Mode::kWrite);
  }
  if (!target.file.IsOpen()) {
    target.resumeOffset = 0;
    report::WriteSessionReport(u"Disk full or found bad section, Can't open file: [%s]", local);
  }
  return target;
}

bool CDownloadClient::ReadHead(std::u16string_view local, char (&buffer)[4],
                               std::string_view* head) {
  platform::File file = platform::File::Open(core::ToNarrow(local), platform::File::Mode::kRead);
  if (!file.IsOpen()) return false;
  const int64_t count = file.Read(buffer, sizeof buffer);
  if (count < 0) return false;
  *head = std::string_view(buffer, static_cast<size_t>(count));
  return true;
}

int CDownloadClient::OnCurlProgress(int64_t total, int64_t now) {
  if (StopRequested()) return 1;  // ends the transfer at once
  TransferAttempt::ShowFileBar(m_Host, total, now);
  return 0;
}

size_t CDownloadClient::OnCurlWrite(const char* data, size_t size, size_t count, Target* target) {
  const size_t bytes = size * count;
  // Anything short of all bytes makes libcurl end the attempt with a write error instead of
  // leaving a file with a hole.
  if (target->file.WriteAll(data, bytes)) {
    // Counts this attempt's bytes only; Transfer allows an HTTP resume once it is above zero.
    target->written += static_cast<int64_t>(bytes);
    return bytes;
  }
  // errno must be read before any other call can change it. EIO keeps the value non-zero, which is
  // how NoteFailure recognizes a local fault.
  target->writeError = errno != 0 ? errno : EIO;
  return 0;
}

void CDownloadClient::Post(PatchNotification notification) {
  m_Host.Post(std::move(notification));
}

}  // namespace patch
