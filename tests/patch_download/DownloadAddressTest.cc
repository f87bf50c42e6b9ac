/*
 * Checks the three steps a download address goes through, each against exact text. BuildAddress
 * joins scheme, server, folder, version directory and remote name, AppendTimeQuery adds a calendar
 * time, and ToRequestAddress turns the UTF-16 result into the 8-bit text to request. The expected
 * strings fix every character, so a change in slash handling fails here.
 */
#include "patch/DownloadAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "core/TextCodec.h"

namespace patch {
namespace {

TEST(DownloadAddressTest, JoinsPartsAsTheyAre) {
  struct Case {
    const char* what;
    Scheme scheme;
    std::u16string_view server, folder, versionDir, remote;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {"version line with a leading slash gives a double slash", Scheme::kFtp, u"127.0.0.1:8021",
       u"release", u"/1.0.0.1", u"data/_a.dat",
       u"ftp://127.0.0.1:8021/release//1.0.0.1/data/_a.dat"},
      {"no version directory yet", Scheme::kHttp, u"patch.example", u"release", u"",
       u"CompressionGameData/version.txt",
       u"http://patch.example/release/CompressionGameData/version.txt"},
      {"server with a path", Scheme::kHttp, u"patch.example/moonridge", u"release", u"/v2",
       u"x.txt", u"http://patch.example/moonridge/release//v2/x.txt"},
      {"backslashes everywhere become slashes", Scheme::kFtp, u"h", u"rel\\ease", u"\\v",
       u"data\\sub\\_b", u"ftp://h/rel/ease//v/data/sub/_b"},
      {"a leading dot is dropped, only one", Scheme::kFtp, u"h", u"r", u"v", u".\\data\\_c",
       u"ftp://h/r/v//data/_c"},
      {"two leading dots lose one", Scheme::kFtp, u"h", u"r", u"v", u"..\\_d", u"ftp://h/r/v/./_d"},
      {"blank and # stay until the request", Scheme::kHttp, u"h", u"r", u"v", u"my file#1",
       u"http://h/r/v/my file#1"},
      {"https keeps the server's host and port as written", Scheme::kHttps, u"127.0.0.1:8443",
       u"release", u"/1.0.0.1", u"data/_a.dat",
       u"https://127.0.0.1:8443/release//1.0.0.1/data/_a.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildAddress(c.scheme, c.server, c.folder, c.versionDir, c.remote), c.expected)
        << c.what;
  }
}

// Each field is padded to its full width and the seconds are cut off, not rounded: 9:07:59 on 5
// March ends in 03050907.
TEST(DownloadAddressTest, TimeQueryHasTwelveDigits) {
  const platform::CalendarTime morning{
      .year = 2024, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 59, .weekday = 2};
  EXPECT_EQ(AppendTimeQuery(u"http://h/r/x", morning), u"http://h/r/x?202403050907");
  const platform::CalendarTime newYear{
      .year = 2031, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 0, .weekday = 3};
  EXPECT_EQ(AppendTimeQuery(u"a", newYear), u"a?203112312359");
}

TEST(DownloadAddressTest, RequestReplacesBlanksAndHashesAndKeepsTheLimit) {
  std::string request;
  ASSERT_TRUE(ToRequestAddress(u"http://h/r/my file#1 \u00e9.dat?202401010000", &request));
  EXPECT_EQ(request, "http://h/r/my_file_1_\xc3\xa9.dat?202401010000");

  // The limit counts bytes of 8-bit text, not UTF-16 units.
  const std::u16string prefix = u"ftp://h/";
  const std::u16string fits = prefix + std::u16string(kMaxAddressBytes - prefix.size(), u'a');
  ASSERT_TRUE(ToRequestAddress(fits, &request));
  EXPECT_EQ(request.size(), kMaxAddressBytes);
  EXPECT_FALSE(ToRequestAddress(fits + u"a", &request));
  // A refused address empties the output, which still held the accepted one from the call before.
  EXPECT_TRUE(request.empty());
  // U+00E9 is one UTF-16 unit but two bytes, so half the limit of them plus the prefix is too long
  // in bytes, though well under the limit in units.
  const std::u16string wide = prefix + std::u16string(kMaxAddressBytes / 2, u'\u00e9');
  EXPECT_FALSE(ToRequestAddress(wide, &request));
}

}  // namespace
}  // namespace patch
