/*
 * Runs several small downloads at once on the client's curl multi handle and keeps each outcome
 * for later. Run sets up one Transfer a file, drives them together until they end or a stop is
 * set, then turns each into a Made record. Take hands those records out by local path, and the
 * destructor deletes the files of records nobody took. Run therefore has to come before Take.
 */
#include "patch/ListPrefetch.h"

#include <cerrno>
#include <memory>

#include "core/TextCodec.h"
#include "patch/CurlHandle.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace patch {
namespace {

// One download while Run drives it. It is held by pointer and must not move: curl keeps the
// addresses of the Transfer and of its errorText until the handle is removed.
struct Transfer {
  std::u16string local;
  std::u16string address;
  std::string request;
  CurlHandle curl;
  platform::File file;
  int64_t written = 0;
  int writeError = 0;
  bool done = false;
  CURLcode code = CURLE_FAILED_INIT;
  char errorText[CURL_ERROR_SIZE] = {};
};

size_t WriteBody(char* data, size_t size, size_t count, void* opaque) {
  auto* transfer = static_cast<Transfer*>(opaque);
  const size_t bytes = size * count;
  // Anything short of all bytes ends the transfer with a write error.
  if (transfer->file.WriteAll(data, bytes)) {
    transfer->written += static_cast<int64_t>(bytes);
    return bytes;
  }
  // Never 0, so a failed write can be told from none even when errno was not set.
  transfer->writeError = errno != 0 ? errno : EIO;
  return 0;
}

// A nonzero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int StopProgress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// The file's first two bytes, for the verdict on a page; false when it cannot be read back.
bool ReadHead(const std::u16string& local, std::string* head) {
  platform::File file = platform::File::Open(core::ToNarrow(local), platform::File::Mode::kRead);
  if (!file.IsOpen()) return false;
  char buffer[2] = {};
  // A file shorter than two bytes gives a shorter head, and an empty one an empty head; both still
  // count as readable.
  const int64_t count = file.Read(buffer, sizeof buffer);
  if (count < 0) return false;
  head->assign(buffer, static_cast<size_t>(count));
  return true;
}

}  // namespace

ListPrefetch::ListPrefetch(CDownloadClient& client, const std::atomic<bool>& stop)
    : m_Client(client), m_Stop(stop) {}

ListPrefetch::~ListPrefetch() {
  for (const std::unique_ptr<Made>& made : m_Made) {
    if (!made->taken) platform::RemoveFile(core::ToNarrow(made->attempt.local));
  }
}

void ListPrefetch::Run(const std::vector<File>& files) {
  CURLM* multi = m_Client.Connections();
  // The transport the downloads' first attempts would take.
  if (multi == nullptr || m_Client.ChooseTransport(0, CDownloadClient::m_UseFtp.load())) return;
  std::vector<std::unique_ptr<Transfer>> transfers;
  // A setup step that fails skips this file alone; the others are still fetched.
  for (const File& file : files) {
    auto transfer = std::make_unique<Transfer>();
    transfer->local = file.local;
    if (!m_Client.PrepareAttempt(file.remote, &transfer->address, &transfer->request)) continue;
    transfer->curl = NewCurlHandle();
    if (!transfer->curl) continue;
    transfer->file = platform::File::Open(core::ToNarrow(file.local), platform::File::Mode::kWrite);
    if (!transfer->file.IsOpen()) continue;
    CURL* curl = transfer->curl.get();
    m_Client.ConfigureHandle(curl, false, transfer->errorText);
    curl_easy_setopt(curl, CURLOPT_URL, transfer->request.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_Stop);
    // Over HTTP/2 a stream of the connection already open, not a connection of its own.
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    // A finished message carries only the easy handle; this pointer leads back from it to the
    // Transfer.
    curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer.get());
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) continue;
    transfers.push_back(std::move(transfer));
  }
  size_t remaining = transfers.size();
  while (remaining > 0 && !m_Stop.load()) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* opaque = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &opaque);
      auto* transfer = reinterpret_cast<Transfer*>(opaque);
      if (transfer == nullptr || transfer->done) continue;
      transfer->done = true;
      transfer->code = message->data.result;
      --remaining;
    }
    // With nothing running and the messages drained above, no further result can come, so waiting
    // on would loop for ever.
    if (remaining == 0 || running == 0) break;
    // The wait is bounded so that a stop is noticed even while no data arrives.
    const int waitMs = static_cast<int>(kStopPollInterval.count());
    if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
  }
  for (const std::unique_ptr<Transfer>& transfer : transfers) {
    auto made = std::make_unique<Made>();
    EarlierAttempt& attempt = made->attempt;
    curl_easy_getinfo(transfer->curl.get(), CURLINFO_RESPONSE_CODE, &attempt.httpStatus);
    // Detached before the file is closed, so WriteBody cannot be called on a closed file, and
    // before `transfers` frees the handle.
    curl_multi_remove_handle(multi, transfer->curl.get());
    // One that has not ended is a stopped one.
    attempt.code = transfer->done ? transfer->code : CURLE_ABORTED_BY_CALLBACK;
    attempt.localError = transfer->writeError;
    // Closing can report a write failure late. It replaces a success only, so an earlier error
    // keeps its own code.
    if (!transfer->file.Close() && attempt.code == CURLE_OK) {
      attempt.code = CURLE_WRITE_ERROR;
      attempt.localError = transfer->file.Error();
    }
    attempt.received = transfer->written;
    attempt.address = transfer->address;
    attempt.request = transfer->request;
    attempt.local = transfer->local;
    attempt.errorText = transfer->errorText;
    // Read after the close, through a second handle, as the first was opened for writing.
    if (attempt.code == CURLE_OK) attempt.headReadable = ReadHead(attempt.local, &attempt.head);
    m_Made.push_back(std::move(made));
  }
}

// Marking the record taken also keeps the destructor from deleting its file. A second call for the
// same path gets the next record with that path, or null. The pointer stays good if m_Made grows,
// as each record is allocated on its own.
const EarlierAttempt* ListPrefetch::Take(std::u16string_view local) {
  for (const std::unique_ptr<Made>& made : m_Made) {
    if (made->attempt.local != local || made->taken) continue;
    made->taken = true;
    return &made->attempt;
  }
  return nullptr;
}

}  // namespace patch
