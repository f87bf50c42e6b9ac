/*
 * Fetches files one at a time over FTP or HTTP with libcurl, resuming partial files and retrying
 * failed attempts. Download runs the retry loop: it picks the transport, renews the curl handle
 * before a retry and calls Transfer for one attempt, which builds the address, opens the target,
 * runs the transfer, judges the result and waits before the next try. While a transfer runs,
 * libcurl calls back through the two trampolines to write data and move the progress bar. The
 * retry count, the resume flag and the last cause carry over between attempts, while the transport
 * flag is shared by all clients. SetServer and SetupCurl belong before the first Download, because
 * its first attempt uses the handle as it finds it.
 */
#include "patch/CDownloadClient.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "patch/DownloadAddress.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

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

// "host:port" of a request address, empty when libcurl cannot parse it.
std::string HostAndPort(const std::string& request) {
  // The smart pointer frees the URL handle on every return path.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, request.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  char* port = nullptr;
  std::string text;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    text = std::string(host) + ":" + port;
  }
  // Both strings belong to the caller. curl_free accepts null, so this also holds when only the
  // host, or neither part, was obtained.
  curl_free(host);
  curl_free(port);
  return text;
}

// Failures that say something about the data the server gave rather than about reaching it.
bool IsBadDataCode(CURLcode code) {
  return code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_FILESIZE_EXCEEDED ||
         code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_FTP_COULDNT_RETR_FILE;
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
  // If no new handle can be made, m_Curl stays empty and Transfer reports CURLE_FAILED_INIT
  // instead of using a stale one.
  m_Curl.reset();
  m_Curl = NewCurlHandle();
  if (!m_Curl) return false;
  CURL* curl = m_Curl.get();
  // The options depend on the transport, so m_UseFtp must be settled before this call; Download
  // calls ChooseTransport first for that reason.
  ConfigureHandle(curl, m_UseFtp.load(), m_ErrorText);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteTrampoline);
  return true;
}

// Works on the handle and error buffer passed in, not on the members. libcurl keeps the buffer's
// address, so it must outlive the handle's use and hold CURL_ERROR_SIZE bytes.
void CDownloadClient::ConfigureHandle(CURL* curl, bool useFtp, char* errorText) const {
  // Progress reports are off by default in libcurl; without this OnCurlProgress would not run, and
  // neither the bar nor its stop check would work.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, static_cast<long>(m_Settings.noSignal));
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_Settings.connectTimeout));
  // "OPT_TIMEOUT" is the time without a byte received: a large file on a slow line still
  // arrives, a stalled one is given up on.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // A setting of 30 ends a transfer that stays below one byte per second for 30 seconds; 0 turns
  // the check off.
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
    // A non-zero setting sends the response headers to the write callback as well, and so into the
    // target file.
    curl_easy_setopt(curl, CURLOPT_HEADER, static_cast<long>(m_Settings.header));
  }
}

// Picks the transport for an attempt and stores it for all clients. Mode 0 is FTP, mode 1 HTTP,
// and mode 4 switches on every retry. Mode 3 stays on HTTP but flips on every tenth retry: retries
// 1-9 use HTTP, 10 uses FTP, 11 HTTP again. The default does the same with FTP as its base.
bool CDownloadClient::ChooseTransport(int32_t retries, bool current) {
  const int32_t r = retries;
  // Zero is also divisible by ten, so the first attempt has to be excluded explicitly.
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
                               std::u16string_view local, uint32_t size) {
  // Whatever lies at the local path now is not from this download, so HTTP must not continue it.
  m_HttpResume = false;
  for (;;) {
    if (StopRequested()) return false;
    ChooseTransport(m_RetryCount, m_UseFtp.load());
    if (m_RetryCount > 0) SetupCurl();
    const bool usedFtp = m_UseFtp.load();
    const TransferResult result = Transfer(name, remote, local);
    if (result == TransferResult::kOk) {
      NoteFetched(size);
      m_RetryCount = 0;
      return true;
    }
    // Another attempt would meet the same obstacle, so there is no retry. With a retry limit set,
    // this also ends the whole run through GiveUp.
    if (result == TransferResult::kRefused) {
      m_RetryCount = 0;
      if (m_RetryLimit >= 0) GiveUp();
      return false;
    }
    // This list is optional to the run: attempts with counts 0, 1, 2 and 3 may fail, then Download
    // returns false without GiveUp. The bar is set to 1 of 1 so that it shows as full.
    if (name == kTranslateListName && m_RetryCount > 2) {
      m_RetryCount = 0;
      if (!StopRequested()) {
        Post(PatchNotification::Range(kFileBar, 1));
        Post(PatchNotification::Progress(kFileBar, 1));
      }
      return false;
    }
    if (LimitReached() && name != kTranslateListName) {
      m_RetryCount = 0;
      GiveUp();
      return false;
    }
    // Logged before the increment, so the first failed attempt appears as retry(0).
    report::WriteSessionReport(usedFtp ? u"Ftp retry(%d)!!\n" : u"Http retry(%d)!!\n",
                               m_RetryCount);
    ++m_RetryCount;
    if (StopRequested()) return false;
  }
}

bool CDownloadClient::PrepareAttempt(std::u16string_view name, std::u16string_view remote,
                                     int32_t retries, std::u16string* address,
                                     std::string* request) {
  const bool useFtp = m_UseFtp.load();
  *address = BuildAddress(useFtp, m_ServerAddress.View(), m_RemoteFolder.View(),
                          m_VersionDir.View(), remote);
  // Only the first attempt announces the file; later ones leave the retry message from
  // AnnounceRetryWait in place.
  if (retries == 0) {
    if (name == kQuietName) {
      Post(PatchNotification::Status(u"Sync...", kStatusDownload));
    } else {
      std::u16string text(m_Strings.GetText(u"IDS_DOWNLOAD"));
      text.append(name);
      Post(PatchNotification::Status(text, kStatusDownload));
    }
  }
  // The time makes the address differ from earlier requests, which keeps HTTP caches from
  // answering with an old copy. It is added before the length check so that the check covers it.
  if (!useFtp) *address = AppendTimeQuery(*address, platform::LocalCalendar(platform::Now()));
  if (!ToRequestAddress(*address, request)) {
    report::WriteSessionReport(u"Address longer than %d bytes, not requested: %s",
                               static_cast<int>(kMaxAddressBytes), *address);
    return false;
  }
  return true;
}

TransferResult CDownloadClient::Transfer(std::u16string_view name, std::u16string_view remote,
                                         std::u16string_view local) {
  const bool useFtp = m_UseFtp.load();
  std::u16string address;
  std::string request;
  // Checked before the local file is touched: a longer address can never be requested.
  if (!PrepareAttempt(name, remote, m_RetryCount, &address, &request)) {
    return TransferResult::kRefused;
  }

  Target target = OpenTarget(local);
  if (!target.file.IsOpen()) {
    // CURLE_OK together with the file's error tells NoteFailure that nothing was transferred and
    // the local side is to blame.
    NoteFailure(request, CURLE_OK, 0, local, target.file.Error(), m_ErrorText, m_RetryCount);
    return TransferResult::kRefused;
  }
  // Stands when there is no handle: the attempt counts as failed, and the retry tries to create
  // one.
  CURLcode code = CURLE_FAILED_INIT;
  long httpStatus = 0;
  m_ErrorText[0] = '\0';
  if (m_Curl) {
    CURL* curl = m_Curl.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.c_str());
    // Set on every attempt, even to 0, because the handle keeps its options and an old offset
    // would otherwise apply to the next file.
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(target.resumeOffset));
    // The target lives on this stack frame, so the pointer must be replaced before each transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    code = PerformUntilStopped(curl, m_StopRequested);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
  }
  // Buffered data may fail to reach the disk only at closing, which turns a success into a write
  // error; an earlier transfer error is kept. IsErrorPage reads the file afterwards, so it must be
  // closed by then.
  if (!target.file.Close() && code == CURLE_OK) {
    code = CURLE_WRITE_ERROR;
    target.writeError = target.file.Error();
  }
  // The next attempt resumes what this one received; a server that ignores or refuses the
  // range makes it start from the beginning.
  if (target.written > 0) m_HttpResume = true;
  // With 1000 bytes on disk, a 200 reply instead of 206 means the whole file was appended after
  // those 1000 bytes. That success is turned into a range error, and clearing the flag here must
  // follow the line that sets it.
  if (!useFtp && target.resumeOffset > 0 &&
      (code == CURLE_RANGE_ERROR || httpStatus == 416 || (code == CURLE_OK && httpStatus == 200))) {
    m_HttpResume = false;
    if (code == CURLE_OK) code = CURLE_RANGE_ERROR;
  }

  const TransferFault fault = code == CURLE_OK ? IsErrorPage(local) : TransferFault::kFail;
  LogOutcome(name, address, request, useFtp, code, httpStatus, fault, local, target.writeError,
             m_ErrorText, m_RetryCount);
  if (fault == TransferFault::kNone) return TransferResult::kOk;
  // The page is not a part of the file: the next attempt starts over.
  if (fault == TransferFault::kFileBroken) m_HttpResume = false;
  if (code == CURLE_ABORTED_BY_CALLBACK) return TransferResult::kFailed;
  // After the last allowed attempt there is nothing left to wait for.
  if (!LimitReached() || name == kTranslateListName) RetryWait(name);
  return TransferResult::kFailed;
}

void CDownloadClient::LogOutcome(std::u16string_view name, const std::u16string& address,
                                 const std::string& request, bool usedFtp, CURLcode code,
                                 long httpStatus, TransferFault fault, std::u16string_view local,
                                 int localError, const char* errorText, int32_t retries) {
  const char16_t* word = usedFtp ? u"FTP" : u"HTTP";
  if (fault == TransferFault::kNone) {
    if (name != kQuietName) report::WriteSessionReport(u"%s %s", word, address);
    return;
  }
  report::WriteSessionReport(FaultPattern(fault), word, address, static_cast<int>(code));
  if (fault == TransferFault::kFileBroken) {
    // The transfer itself ended with CURLE_OK here, which NoteFailure would take for a local
    // fault, so the cause is set directly.
    m_LastCause = Cause{CauseKind::kBadData, request, "an HTML page instead of the file"};
    if (m_CauseStream != nullptr && !LimitReached(retries)) {
      std::fprintf(m_CauseStream, "Launcher: %s\n", CauseText(m_LastCause).c_str());
    }
  } else {
    NoteFailure(request, code, httpStatus, local, localError, errorText, retries);
  }
}

// Turns the outcome of an attempt into m_LastCause, which GiveUp may later record. The order of
// the tests matters: a local error wins over any curl code, since a failed write also surfaces as
// one.
void CDownloadClient::NoteFailure(const std::string& request, CURLcode code, long httpStatus,
                                  std::u16string_view local, int localError, const char* errorText,
                                  int32_t retries) {
  // An open that failed (no code yet) or a write that failed: the local side's fault.
  if (localError != 0 || code == CURLE_OK || code == CURLE_WRITE_ERROR) {
    m_LastCause = LocalCause(core::ToNarrow(local), localError != 0 ? localError : EIO);
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    m_LastCause = Cause{CauseKind::kStopped, "", "stopped"};
    return;
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    // A 503 blames the server, a 404 the data.
    m_LastCause = Cause{httpStatus >= 500 ? CauseKind::kServer : CauseKind::kBadData, request,
                        "HTTP " + std::to_string(httpStatus)};
  } else {
    // The error buffer has the details of this attempt; the generic text for the code serves only
    // when it is empty.
    const std::string words = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    const std::string host = HostAndPort(request);
    m_LastCause = Cause{IsBadDataCode(code) ? CauseKind::kBadData : CauseKind::kServer, request,
                        host.empty() ? words : host + ": " + words};
  }
  // The last attempt's cause is the run's: the launcher prints it once at the end.
  if (m_CauseStream != nullptr && !LimitReached(retries)) {
    std::fprintf(m_CauseStream, "Launcher: %s\n", CauseText(m_LastCause).c_str());
  }
}

// Ends the whole run, not just this file, by raising the shared stop flag. When a stop is already
// under way, the result is left as it is.
void CDownloadClient::GiveUp() {
  if (m_LastCause.kind == CauseKind::kStopped || StopRequested()) return;
  if (m_Result != nullptr) m_Result->Record(m_LastCause);
  if (m_CauseStream != nullptr) {
    std::fprintf(m_CauseStream, "Launcher: giving up after %d retries\n",
                 static_cast<int>(m_RetryLimit));
  }
  // Raised last, so the cause is already recorded when another thread sees the stop.
  m_StopRequested.store(true);
}

// Without a retry limit the pause is constant. With one it doubles up to sixteenfold: a base of
// 500 ms gives 500, 1000, 2000, 4000, then 8000 ms from there on.
std::chrono::milliseconds CDownloadClient::NextPause(int32_t retries) const {
  if (m_RetryLimit < 0) return m_RetryPause;
  return m_RetryPause * (1 << std::min(retries, 4));
}

void CDownloadClient::RetryWait(std::u16string_view name) {
  if (name == kTranslateListName) return;
  const std::chrono::milliseconds pause = AnnounceRetryWait(name, m_UseFtp.load(), &m_RetryCount);
  // A stop ends the wait too, not only the transfer.
  const auto end = std::chrono::steady_clock::now() + pause;
  // Sleeping in short slices lets a stop take effect within about one poll interval. If the end
  // passes between the test and the sleep, the remaining time is negative and sleep_for returns at
  // once.
  while (!StopRequested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kStopPollInterval, end - std::chrono::steady_clock::now()));
  }
}

std::chrono::milliseconds CDownloadClient::AnnounceRetryWait(std::u16string_view name, bool usedFtp,
                                                             int32_t* retries) {
  // A count of 101 becomes 0 and Download then raises it to 1, so the next attempt still counts as
  // a retry and gets a new handle.
  if (*retries > 100) *retries = 0;
  static constexpr char16_t kSpinner[] = u"\\|/-";
  const char16_t spinner[] = {kSpinner[*retries % 4], u'\0'};
  const std::u16string text =
      core::FormatString(u"%s can't connect, Waiting to retry download: %s ... %s",
                         usedFtp ? u"Ftp" : u"Http", name, spinner);
  report::WriteSessionReport(u"%s", text);
  Post(PatchNotification::Status(text, kStatusAlert));
  const std::chrono::milliseconds pause = NextPause(*retries);
  // The count is raised only after the wait, hence the + 1: the first failure prints "retry 1".
  if (m_CauseStream != nullptr && m_RetryLimit >= 0) {
    std::fprintf(m_CauseStream, "Launcher: retry %d of %d in %lld ms\n",
                 static_cast<int>(*retries + 1), static_cast<int>(m_RetryLimit),
                 static_cast<long long>(pause.count()));
  }
  return pause;
}

CDownloadClient::Target CDownloadClient::OpenTarget(std::u16string_view local) const {
  const std::string path = core::ToNarrow(local);
  // FTP resumes whatever is there; HTTP only what an earlier attempt of this download left.
  const bool resume = m_UseFtp.load() || m_HttpResume;
  const platform::PathInfo info = resume ? platform::GetPathInfo(path) : platform::PathInfo{};
  Target target;
  if (info.kind == platform::PathKind::kFile && info.size > 0) {
    target.file = platform::File::Open(path, platform::File::Mode::kAppend);
    // The request starts at the size on disk and the file is opened for appending, so new bytes
    // follow the old ones without gap or overlap.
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

// Reads the start of the finished file rather than of the received data, so a resumed file is
// judged by its real beginning.
TransferFault CDownloadClient::IsErrorPage(std::u16string_view local) {
  platform::File file = platform::File::Open(core::ToNarrow(local), platform::File::Mode::kRead);
  if (!file.IsOpen()) return TransferFault::kFileNotFound;
  char head[4] = {};
  const int64_t count = file.Read(head, sizeof head);
  if (count < 0) return TransferFault::kFileNotFound;
  return PageVerdict(head, static_cast<size_t>(count));
}

// Looks for "<!", as in "<!DOCTYPE html>". The length test comes first, so an empty or one-byte
// file gives kNone.
TransferFault CDownloadClient::PageVerdict(const char* head, size_t length) {
  if (length >= 2 && head[0] == '<' && head[1] == '!') return TransferFault::kFileBroken;
  return TransferFault::kNone;
}

// Compares the total with the range the host's bar already has, so the bar is reset only when the
// total changes. A negative total is caught before the cast, which would turn it into a huge
// number.
int CDownloadClient::OnCurlProgress(int64_t total, int64_t now) {
  if (StopRequested()) return 1;  // ends the transfer at once
  // A new total resets the bar first and then shows the bytes already there: a small file can
  // arrive whole in the call that first reports its total, and its bar must not stay empty.
  if (total < 0 || static_cast<uint64_t>(total) != m_Host.FileBarRange()) {
    Post(PatchNotification::Progress(kFileBar, 0));
    Post(PatchNotification::Range(kFileBar, total));
  }
  Post(PatchNotification::Progress(kFileBar, now));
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
