#include "patch/CurlHandle.h"

#include <mutex>

namespace patch {
namespace {

// Takes the easy handle off the multi handle on every way out, so the easy handle can be
// reused or cleaned up on its own.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : m_Multi(multi), m_Easy(easy) {
    m_Ok = curl_multi_add_handle(multi, easy) == CURLM_OK;
  }
  ~Attached() {
    if (m_Ok) curl_multi_remove_handle(m_Multi, m_Easy);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  bool Ok() const { return m_Ok; }

 private:
  CURLM* m_Multi;
  CURL* m_Easy;
  bool m_Ok = false;
};

}  // namespace

CurlHandle NewCurlHandle() {
  // curl_easy_init would run the global set-up itself, but not safely beside other threads.
  static std::once_flag once;
  static CURLcode globalResult = CURLE_OK;
  std::call_once(once, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (globalResult != CURLE_OK) return CurlHandle();
  return CurlHandle(curl_easy_init());
}

CURLcode PerformUntilStopped(CURL* handle, CURLM* multi, const std::atomic<bool>& stop) {
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  Attached attached(multi, handle);
  if (!attached.Ok()) return CURLE_FAILED_INIT;
  for (;;) {
    if (stop.load()) return CURLE_ABORTED_BY_CALLBACK;
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        return message->data.result;
      }
    }
    if (running == 0) return CURLE_FAILED_INIT;  // ended without a result: not expected
    const int waitMs = static_cast<int>(kStopPollInterval.count());
    if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      return CURLE_FAILED_INIT;
    }
  }
}

}  // namespace patch
