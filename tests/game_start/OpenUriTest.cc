// Only the refusal is exercised: a test never starts a real browser.
#include <gtest/gtest.h>

#include "platform/OpenUri.h"

namespace platform {
namespace {

// The scheme is matched without regard to letter case but must be whole, so "HTTPS:" passes and
// "httpx:" does not. A good scheme is not enough either: a space in front or a line break further
// on refuses an address that otherwise starts as https. An empty text is refused too.
TEST(OpenUri, OnlyWebAddressesAreHandedOn) {
  const struct {
    const char* uri;
    bool web;
  } cases[] = {
      {"https://community.example/page?a=1", true},
      {"http://community.example/", true},
      {"HTTPS://Community.example/", true},
      {"file:///etc/passwd", false},
      {"corvanetsm:account/password", false},
      {"javascript:alert(1)", false},
      {"ftp://files.example/", false},
      {"mailto:a@b.example", false},
      {"about:blank", false},
      {"httpx://a.example/", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {" https://a.example/", false},
      {"https://a.example/\nfile:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWebAddress(c.uri), c.web) << c.uri;
    if (!c.web) {
      EXPECT_EQ(OpenUri(c.uri), OpenUriResult::kRefused) << c.uri;
    }
  }
}

}  // namespace
}  // namespace platform
