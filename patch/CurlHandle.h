// CurlHandle: a libcurl easy handle that cleans itself up.
//
// NewCurlHandle() runs libcurl's global set-up once per process (thread-safe, before the first
// handle) and creates a handle; the result is empty when libcurl could not provide one. A
// handle belongs to one thread at a time.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace patch {

struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

CurlHandle NewCurlHandle();

}  // namespace patch
