#include "patch/CDownloadClient.h"

#include <string>
#include <thread>

#include "core/TextCodec.h"
#include "core/WideFormat.h"
#include "patch/DownloadAddress.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

int ProgressTrampoline(void* client, curl_off_t downloadTotal, curl_off_t downloaded,
                       curl_off_t /*uploadTotal*/, curl_off_t /*uploaded*/) {
  return static_cast<CDownloadClient*>(client)->OnCurlProgress(downloadTotal, downloaded);
}

size_t WriteTrampoline(char* data, size_t size, size_t count, void* file) {
  return CDownloadClient::OnCurlWrite(data, size, count, static_cast<platform::File*>(file));
}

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

std::atomic<bool> CDownloadClient::m_UseFtp{true};

CDownloadClient::CDownloadClient(const std::atomic<bool>& stopRequested, PatchHost& host,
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
  CURL* curl = m_Curl.get();
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteTrampoline);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, static_cast<long>(m_Settings.noSignal));
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_Settings.connectTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_Settings.timeout));
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, static_cast<long>(m_Settings.forbidReuse));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  if (m_UseFtp.load()) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, m_Settings.noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, static_cast<long>(m_Settings.ftpUseEpsv));
  } else {
    curl_easy_setopt(curl, CURLOPT_HEADER, static_cast<long>(m_Settings.header));
  }
  return true;
}

void CDownloadClient::ChooseTransport() {
  const int32_t r = m_RetryCount;
  const bool tenth = r > 0 && r % 10 == 0;
  const bool ftp = m_UseFtp.load();
  switch (m_Settings.connectMode) {
    case 0:
      m_UseFtp.store(true);
      break;
    case 1:
      m_UseFtp.store(false);
      break;
    case 3:
      m_UseFtp.store(tenth ? !ftp : false);
      break;
    case 4:
      m_UseFtp.store(r > 0 ? !ftp : ftp);
      break;
    default:  // 2 and any unknown value
      m_UseFtp.store(tenth ? !ftp : true);
      break;
  }
}

bool CDownloadClient::Download(std::u16string_view name, std::u16string_view remote,
                               std::u16string_view local, uint32_t size) {
  for (;;) {
    if (StopRequested()) return false;
    ChooseTransport();
    if (m_RetryCount > 0) SetupCurl();
    const bool usedFtp = m_UseFtp.load();
    const TransferResult result = Transfer(name, remote, local);
    if (result == TransferResult::kOk) {
      m_TotalBytes += size;
      m_RetryCount = 0;
      return true;
    }
    if (result == TransferResult::kRefused) return false;
    if (name == kTranslateListName && m_RetryCount > 2) {
      m_RetryCount = 0;
      if (!StopRequested()) {
        Post(PatchNotification::Range(kFileBar, 1));
        Post(PatchNotification::Progress(kFileBar, 1));
      }
      return false;
    }
    report::WriteSessionReport(usedFtp ? u"Ftp retry(%d)!!\n" : u"Http retry(%d)!!\n",
                               m_RetryCount);
    ++m_RetryCount;
    if (StopRequested()) return false;
  }
}

TransferResult CDownloadClient::Transfer(std::u16string_view name, std::u16string_view remote,
                                         std::u16string_view local) {
  const bool useFtp = m_UseFtp.load();
  std::u16string address = BuildAddress(useFtp, m_ServerAddress.View(), m_RemoteFolder.View(),
                                        m_VersionDir.View(), remote);
  if (m_RetryCount == 0) {
    if (name == kQuietName) {
      Post(PatchNotification::Status(u"Sync...", kStatusDownload));
    } else {
      std::u16string text(m_Strings.GetText(u"IDS_DOWNLOAD"));
      text.append(name);
      Post(PatchNotification::Status(text, kStatusDownload));
    }
  }
  if (!useFtp) address = AppendTimeQuery(address, platform::LocalCalendar(platform::Now()));
  // Checked before the local file is touched: a longer address can never be requested.
  std::string request;
  if (!ToRequestAddress(address, &request)) {
    report::WriteSessionReport(u"Address longer than %d bytes, not requested: %s",
                               static_cast<int>(kMaxAddressBytes), address);
    return TransferResult::kRefused;
  }

  Target target = OpenTarget(local);
  if (!target.file.IsOpen()) return TransferResult::kFailed;
  CURLcode code = CURLE_FAILED_INIT;
  if (m_Curl) {
    CURL* curl = m_Curl.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.c_str());
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(target.resumeOffset));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target.file);
    code = curl_easy_perform(curl);
  }
  if (!target.file.Close() && code == CURLE_OK) code = CURLE_WRITE_ERROR;

  const TransferFault fault = code == CURLE_OK ? IsErrorPage(local) : TransferFault::kFail;
  const char16_t* word = useFtp ? u"FTP" : u"HTTP";
  if (fault == TransferFault::kNone) {
    if (name != kQuietName) report::WriteSessionReport(u"%s %s", word, address);
    return TransferResult::kOk;
  }
  report::WriteSessionReport(FaultPattern(fault), word, address, static_cast<int>(code));
  RetryWait(name);
  return TransferResult::kFailed;
}

void CDownloadClient::RetryWait(std::u16string_view name) {
  if (name == kTranslateListName) return;
  if (m_RetryCount > 100) m_RetryCount = 0;
  static constexpr char16_t kSpinner[] = u"\\|/-";
  const char16_t spinner[] = {kSpinner[m_RetryCount % 4], u'\0'};
  const std::u16string text =
      core::FormatString(u"%s can't connect, Waiting to retry download: %s ... %s",
                         m_UseFtp.load() ? u"Ftp" : u"Http", name, spinner);
  report::WriteSessionReport(u"%s", text);
  Post(PatchNotification::Status(text, kStatusAlert));
  std::this_thread::sleep_for(m_RetryPause);
}

CDownloadClient::Target CDownloadClient::OpenTarget(std::u16string_view local) const {
  const std::string path = core::ToNarrow(local);
  // Only FTP resumes, so only FTP needs to look at what is there.
  const platform::PathInfo info =
      m_UseFtp.load() ? platform::GetPathInfo(path) : platform::PathInfo{};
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

TransferFault CDownloadClient::IsErrorPage(std::u16string_view local) {
  platform::File file = platform::File::Open(core::ToNarrow(local), platform::File::Mode::kRead);
  if (!file.IsOpen()) return TransferFault::kFileNotFound;
  char head[4] = {};
  const int64_t count = file.Read(head, sizeof head);
  if (count < 0) return TransferFault::kFileNotFound;
  if (count >= 2 && head[0] == '<' && head[1] == '!') return TransferFault::kFileBroken;
  return TransferFault::kNone;
}

int CDownloadClient::OnCurlProgress(int64_t total, int64_t now) {
  if (!StopRequested()) Post(PatchNotification::Progress(kFileBar, now));
  if ((total >= 0 && static_cast<uint64_t>(total) == m_Host.FileBarRange()) || StopRequested()) {
    return 0;
  }
  Post(PatchNotification::Progress(kFileBar, 0));
  if (!StopRequested()) Post(PatchNotification::Range(kFileBar, total));
  return 0;  // a transfer is never cut short from here
}

size_t CDownloadClient::OnCurlWrite(const char* data, size_t size, size_t count,
                                    platform::File* file) {
  const size_t bytes = size * count;
  // Anything short of all bytes makes libcurl end the attempt with a write error, which is
  // retried, instead of leaving a file with a hole.
  return file->WriteAll(data, bytes) ? bytes : 0;
}

void CDownloadClient::Post(PatchNotification notification) {
  m_Host.Post(std::move(notification));
}

}  // namespace patch
