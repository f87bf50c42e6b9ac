#include "report/VerifiedTls.h"

namespace report {

// Neither the request nor a redirect may leave TLS; peer and host checks are libcurl's
// defaults, set here so that nothing set before can have changed them. libcurl with OpenSSL
// loads the CA file of CURLOPT_CAINFO beside its CA directory (CURLOPT_CAPATH, left at the
// system's: /etc/ssl/certs on Debian), so `caFile` adds to the system's store instead of
// replacing it; a file that cannot be read fails every transfer (CURLE_SSL_CACERT_BADFILE),
// never verification itself.
void RequireVerifiedTls(CURL* curl, const std::string& caFile) {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

std::string HttpsAddress(std::string_view address) {
  constexpr std::string_view kHttp = "http://";
  const auto startsWithNoCase = [&](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      const char c = address[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[i]) return false;
    }
    return true;
  };
  if (startsWithNoCase(kHttp)) return "https://" + std::string(address.substr(kHttp.size()));
  if (address.find("://") == std::string_view::npos) return "https://" + std::string(address);
  return std::string(address);
}

}  // namespace report
