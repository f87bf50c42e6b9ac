#include "report/LaunchReport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"
#include "report/Md5.h"
#include "report/VerifiedTls.h"

namespace report {
namespace {

constexpr char kLocateFile[] = "locate.ini";
constexpr size_t kMaxLocateFileBytes = 1 << 20;
constexpr char16_t kDefaultLocate[] = u"US";
constexpr char kMark[] = "001";
constexpr char kProductCode[] = "TS01";
// The Windows version code; no Linux system has one.
constexpr char kOsCode[] = "";

std::atomic<LaunchLogClock> g_clock{nullptr};

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of one piece of a locate.ini line (empty after "Locate="), or none for a comment or
// a piece without "=".
std::optional<std::string_view> LocateValue(std::string_view piece) {
  // The line break, CR LF or LF, is not part of the value.
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  if (piece.find("//") != std::string_view::npos || (!piece.empty() && piece.front() == '#')) {
    return std::nullopt;
  }
  while (!piece.empty() && piece.front() == '=') piece.remove_prefix(1);
  const size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return piece.substr(equals + 1);
}

std::string MacText(const std::optional<platform::MacAddress>& mac) {
  if (!mac) return "000000000000";
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : *mac) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

// libcurl takes any return other than the number of bytes offered as a write error and aborts, so
// the full size is claimed. Without this callback the body would go to standard output.
size_t DiscardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Sends the GET; true when the transfer completed. `initFailed` tells that no handle could
// be made. With the HTTPS transport the report goes as the patch requests do: over verified
// TLS only.
bool Transfer(const std::string& address, bool* initFailed) {
  *initFailed = false;
  curl_global_init(CURL_GLOBAL_ALL);
  CURL* handle = curl_easy_init();
  if (!handle) {
    *initFailed = true;
    curl_global_cleanup();
    return false;
  }
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kLaunchLogTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
  const core::DeploymentSettings& deployment = core::Deployment();
  if (deployment.httpsTransport) RequireVerifiedTls(handle, deployment.caFile);
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  curl_global_cleanup();
  return result == CURLE_OK;
}

}  // namespace

std::u16string ParseLocate(std::string_view text) {
  while (!text.empty()) {
    // One read: up to the line break (kept) or kLocatePieceUnits characters.
    const size_t newline = text.substr(0, kLocatePieceUnits).find('\n');
    const size_t take =
        newline == std::string_view::npos ? std::min(text.size(), kLocatePieceUnits) : newline + 1;
    const std::optional<std::string_view> value = LocateValue(text.substr(0, take));
    text.remove_prefix(take);
    if (!value) continue;
    return core::ToWide(TrimBlanks(*value));
  }
  return kDefaultLocate;
}

std::u16string LoadLocate() {
  std::string text;
  if (!platform::ReadFileBytes(kLocateFile, &text, kMaxLocateFileBytes)) return kDefaultLocate;
  return ParseLocate(text);
}

std::string_view LaunchLogEvent(std::u16string_view launchType) {
  if (launchType == u"inst" || launchType == u"inst_full") return "I";
  if (launchType == u"uninst" || launchType == u"uninst_full") return "U";
  return {};
}

LaunchLogRequest BuildLaunchLogRequest(std::string_view event,
                                       const std::optional<platform::MacAddress>& mac,
                                       std::u16string_view locate, int64_t now,
                                       std::string_view server, std::string_view key) {
  const std::string macText = MacText(mac);
  const std::string locateText = core::ToNarrow(locate);
  // Going through unsigned keeps the low 32 bits, which are then read as signed: 2147483647 stays
  // as it is, 2147483648 becomes "-2147483648".
  const std::string timeText =
      std::to_string(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now))));
  LaunchLogRequest request;
  // The address below reuses these same strings, so a receiver that holds the key can recompute
  // the signature from the fields. Changing the order or the format of a part here changes the
  // signature.
  request.signatureText =
      std::string(kMark) + macText + kProductCode + locateText + timeText + std::string(key);
  const std::string sign = Md5Hex(request.signatureText).value_or("");
  request.address = std::string(server) + "?mark=" + kMark + "&log=" + std::string(event) +
                    "&mac=" + macText + "&pid=" + kProductCode + "&locate=" + locateText +
                    "&time=" + timeText + "&sign=" + sign + "&os=" + kOsCode;
  return request;
}

void SendLaunchLog(std::u16string_view launchType, std::u16string_view locate) {
  const std::string_view event = LaunchLogEvent(launchType);
  if (event.empty()) return;
  const LaunchLogClock clock = g_clock.load(std::memory_order_acquire);
  const int64_t now = clock ? clock() : platform::Now();
  const core::DeploymentSettings& deployment = core::Deployment();
  const std::string server = deployment.httpsTransport ? HttpsAddress(deployment.launchLogServer)
                                                       : deployment.launchLogServer;
  const LaunchLogRequest request = BuildLaunchLogRequest(event, platform::FirstAdapterMac(), locate,
                                                         now, server, deployment.launchLogKey);
  const bool refused = deployment.launchLogServer.empty() || deployment.launchLogKey.empty() ||
                       request.signatureText.size() > kLaunchLogMaxBytes ||
                       request.address.size() > kLaunchLogMaxBytes;
  bool initFailed = false;
  const bool sent = !refused && Transfer(request.address, &initFailed);
  if (initFailed) {
    WriteReport(u"Init CURL Failed!");
  } else {
    WriteReport(sent ? u"Send LaunchLog OK [%s]" : u"Send LaunchLog Failed [%s]", request.address);
  }
}

void SetLaunchLogClock(LaunchLogClock clock) {
  g_clock.store(clock, std::memory_order_release);
}

}  // namespace report
