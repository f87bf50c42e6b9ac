// CDownloadClient: fetches the files of the patch server (version file, lists, delete list,
// game file packages, the launcher) into local files over FTP or HTTP with libcurl.
//
// Download() retries without limit, switching transport by "Connect_Mode" and the retry count,
// until the file arrives or the session's stop flag is set; only the translate list gives up
// (after 4 attempts), and so does an address longer than kMaxAddressBytes, which no retry can
// shorten. A transfer counts as failed when libcurl reports an error, when the local file cannot
// be read back, or when it starts with "<!" (an HTML error page); each failure and each success
// is logged in the error report (report::WriteSessionReport). FTP resumes a partial local file;
// HTTP always starts over. The file bar follows the transfer through WM_PATCH_PROGRESS and
// WM_PATCH_RANGE; each new file and each retry wait shows a status line.
//
// Ownership: the client owns its libcurl handle; the stop flag, the host and the settings are
// the engine's and must outlive the client. m_UseFtp, the transport of the next attempt, is
// process-wide. Thread-safety: a client is used by one thread (the session's worker); the
// callbacks run on that thread inside Transfer().
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/CStringTable.h"
#include "app/LauncherMod.h"
#include "core/Tinystr.h"
#include "patch/CurlHandle.h"
#include "patch/PatchHost.h"
#include "platform/File.h"

namespace patch {

// Why a transfer did not deliver its file, as the report names it.
enum class TransferFault { kNone, kFileNotFound, kFileBroken, kFail };
// kFailed: logged and (unless the local file could not be opened) waited for; worth a retry.
// kRefused: the address is too long and was never requested; no retry can help.
enum class TransferResult { kOk, kFailed, kRefused };

class CDownloadClient {
 public:
  // The display name that is tried 4 times only, without waits.
  static constexpr std::u16string_view kTranslateListName = u"GameDataTranslateFileList.txt";
  // The display name whose transfers show "Sync..." and are not logged.
  static constexpr std::u16string_view kQuietName = u"map\\map.nif";

  // Transport of the next attempt (true: FTP), shared by every client of the process.
  static std::atomic<bool> m_UseFtp;

  CDownloadClient(const std::atomic<bool>& stopRequested, PatchHost& host,
                  const app::LauncherModSettings& settings);
  CDownloadClient(const CDownloadClient&) = delete;
  CDownloadClient& operator=(const CDownloadClient&) = delete;

  void SetServer(std::u16string_view serverAddress, std::u16string_view remoteFolder);
  void SetVersionDir(std::u16string_view versionDir) { m_VersionDir.Assign(versionDir); }
  const core::Tinystr& VersionDir() const { return m_VersionDir; }
  // The pause between failed attempts (1 s unless changed).
  void SetRetryPause(std::chrono::milliseconds pause) { m_RetryPause = pause; }
  int32_t RetryCount() const { return m_RetryCount; }
  uint32_t TotalBytes() const { return m_TotalBytes; }
  void ResetTotalBytes() { m_TotalBytes = 0; }

  // Creates a fresh handle with the options of the current transport; false when libcurl
  // cannot provide one (transfers then fail and are retried).
  bool SetupCurl();
  // Fetches `remote` (relative to the server's data directory) into the game path `local`,
  // adding `size` to TotalBytes() on success. `name` is the display name.
  bool Download(std::u16string_view name, std::u16string_view remote, std::u16string_view local,
                uint32_t size);
  // One attempt, without the transport choice.
  TransferResult Transfer(std::u16string_view name, std::u16string_view remote,
                          std::u16string_view local);
  void RetryWait(std::u16string_view name);

  struct Target {
    platform::File file;  // not open when the local file could not be opened
    int64_t resumeOffset = 0;
  };
  // Over FTP a non-empty file is appended to and resumed from its size; otherwise it is created
  // or truncated. A file that cannot be opened is logged.
  Target OpenTarget(std::u16string_view local) const;
  // kFileNotFound when the file cannot be read back, kFileBroken when it starts with "<!",
  // otherwise kNone (an empty file passes).
  static TransferFault IsErrorPage(std::u16string_view local);

  // libcurl's callbacks: download total and bytes so far; bytes of the body.
  int OnCurlProgress(int64_t total, int64_t now);
  static size_t OnCurlWrite(const char* data, size_t size, size_t count, platform::File* file);

 private:
  bool StopRequested() const { return m_StopRequested.load(); }
  void ChooseTransport();
  void Post(PatchNotification notification);

  const std::atomic<bool>& m_StopRequested;
  PatchHost& m_Host;
  const app::LauncherModSettings& m_Settings;
  app::CStringTable m_Strings;
  CurlHandle m_Curl;
  int32_t m_RetryCount = 0;
  uint32_t m_TotalBytes = 0;
  core::Tinystr m_ServerAddress;
  core::Tinystr m_RemoteFolder;
  core::Tinystr m_VersionDir;
  std::chrono::milliseconds m_RetryPause{1000};
};

}  // namespace patch
