// The validator a resumable package keeps for its If-Range: the header lines of real responses,
// one row per rule.
#include "patch/ResponseValidator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: header lines fed in order, and the value expected after the last of them, where empty
// means nothing usable was kept.
struct Case {
  const char* what;
  std::vector<std::string> lines;
  const char* validator;
};

// If-Range needs a strong tag, so W/"a" gives way to the date. In the redirect row the 302's "old"
// must be forgotten once the second status line arrives, because the 200 brings no validator of
// its own. The overlong tag is 602 characters with its quotes and must be dropped whole, not cut.
const Case kCases[] = {
    {"entity tag before the date",
     {"HTTP/1.1 200 OK\r\n", "Last-Modified: Mon, 04 Jan 2027 19:00:00 GMT\r\n",
      "ETag: \"6776a3c0-4000000\"\r\n", "\r\n"},
     "\"6776a3c0-4000000\""},
    {"header names in any case", {"HTTP/1.1 200 OK\r\n", "etag:\t\"a\" \r\n"}, "\"a\""},
    {"a weak tag leaves the date",
     {"HTTP/1.1 200 OK\r\n", "ETag: W/\"a\"\r\n",
      "Last-Modified: Mon, 04 Jan 2027 19:00:00 GMT\r\n"},
     "Mon, 04 Jan 2027 19:00:00 GMT"},
    {"a redirect's validator is not the target's",
     {"HTTP/1.1 302 Found\r\n", "ETag: \"old\"\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
      "Content-Length: 4\r\n"},
     ""},
    {"a control character inside is no header line",
     {"HTTP/1.1 200 OK\r\n", "ETag: \"a\rInjected: 1\"\r\n"},
     ""},
    {"too long", {"HTTP/1.1 200 OK\r\n", "ETag: \"" + std::string(600, 'x') + "\"\r\n"}, ""},
    {"none", {"HTTP/1.1 200 OK\r\n", "Content-Length: 4\r\n", "\r\n"}, ""},
};

// Each row gets a new validator, so nothing carries over between rows.
TEST(ResponseValidatorTest, TakesTheStrongTagElseTheDateOfTheLastResponse) {
  for (const Case& c : kCases) {
    patch::ResponseValidator validator;
    for (const std::string& line : c.lines) validator.TakeLine(line);
    EXPECT_EQ(validator.Value(), c.validator) << c.what;
  }
}

}  // namespace
