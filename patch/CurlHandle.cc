#include "patch/CurlHandle.h"

#include <mutex>

namespace patch {

CurlHandle NewCurlHandle() {
  // curl_easy_init would run the global set-up itself, but not safely beside other threads.
  static std::once_flag once;
  static CURLcode globalResult = CURLE_OK;
  std::call_once(once, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (globalResult != CURLE_OK) return CurlHandle();
  return CurlHandle(curl_easy_init());
}

}  // namespace patch
