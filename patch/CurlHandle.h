// CurlHandle: a libcurl easy handle that cleans itself up, and a transfer that a stop ends.
//
// NewCurlHandle() runs libcurl's global set-up once per process (thread-safe, before the first
// handle) and creates a handle; the result is empty when libcurl could not provide one. A
// handle belongs to one thread at a time.
//
// PerformUntilStopped() runs the handle's transfer like curl_easy_perform, but on the multi
// handle `multi` (the caller's: its connections stay open for the caller's next transfers to
// the same server) that it waits on in slices of at most kStopPollInterval, so a set `stop`
// flag ends the transfer within that time even while the connection is silent
// (CURLE_ABORTED_BY_CALLBACK). The easy handle is off the multi handle again on return.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace patch {

struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiCleanup>;

CurlHandle NewCurlHandle();

inline constexpr std::chrono::milliseconds kStopPollInterval{100};

CURLcode PerformUntilStopped(CURL* handle, CURLM* multi, const std::atomic<bool>& stop);

}  // namespace patch
