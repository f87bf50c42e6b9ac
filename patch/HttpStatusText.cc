/*
 * Turns a numeric HTTP status into text by searching a fixed table of 4xx and 5xx phrases.
 * HttpStatusPhrase does the search and HttpStatusText puts "HTTP " before its result, so the two
 * agree on every status.
 */
#include "patch/HttpStatusText.h"

namespace patch {
namespace {

struct Phrase {
  long status;
  const char* text;
};

constexpr Phrase kPhrases[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {421, "Misdirected Request"},
    {429, "Too Many Requests"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {511, "Network Authentication Required"},
};

}  // namespace

std::string HttpStatusPhrase(long status) {
  // The digits come first, so a status the table lacks still yields a usable text: 200 gives
  // "200", with no blank after it, while 404 gives "404 Not Found".
  std::string text = std::to_string(status);
  for (const Phrase& phrase : kPhrases) {
    if (phrase.status == status) return text + " " + phrase.text;
  }
  return text;
}

std::string HttpStatusText(long status) {
  return "HTTP " + HttpStatusPhrase(status);
}

}  // namespace patch
