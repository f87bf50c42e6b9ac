// The one TLS policy of the launcher's HTTPS requests (the patch transport and the launch
// report): a request and its redirects stay on HTTPS, and the server's certificate chain and
// host name are always verified against the system's store and, with `caFile` (a PEM file),
// its CAs as well. Nothing here turns verification off.
//
// RequireVerifiedTls sets those options on a libcurl handle the caller owns. HttpsAddress
// gives an address's HTTPS form: "http://" becomes "https://", an address without a scheme
// gets one, any other scheme stays (and the handle's HTTPS-only rule then fails the request).
// Pure apart from the handle; any thread, one handle per thread.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace report {

void RequireVerifiedTls(CURL* curl, const std::string& caFile);

std::string HttpsAddress(std::string_view address);

}  // namespace report
