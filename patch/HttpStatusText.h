// An HTTP status as a person reads it: "HTTP 404 Not Found", "HTTP 503 Service Unavailable";
// a status without a phrase here is "HTTP 499". The phrases are the standard ones, not the
// server's (a server may send any text, or none over HTTP/2). Pure functions.
#pragma once

#include <string>

namespace patch {

std::string HttpStatusText(long status);
// The status and its phrase without "HTTP ": "404 Not Found".
std::string HttpStatusPhrase(long status);

}  // namespace patch
