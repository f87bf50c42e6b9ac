/*
 * Tests a printf-like formatter over UTF-16 patterns, and the codec that converts between narrow
 * bytes and UTF-16. Most format checks go through F, which narrows the result for comparison with
 * a plain literal, so they depend on ToNarrow as well as on the formatter. The last format test
 * calls FormatTo on a caller's array, and the codec test runs the conversions in both directions.
 */
#include "core/WideFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/TextCodec.h"
#include "core/Tinystr.h"

namespace core {
namespace {

template <typename... Args>
std::string F(const char16_t* pattern, const Args&... args) {
  return ToNarrow(FormatString(pattern, args...));
}

TEST(WideFormat, DirectivesTheLauncherUses) {
  EXPECT_EQ(F(u"%s\\%s.idx", u".\\pkg", "pkg"), ".\\pkg\\pkg.idx");
  EXPECT_EQ(F(u"%d %ld %lld", -5, 123456789L, -9000000000LL), "-5 123456789 -9000000000");
  EXPECT_EQ(F(u"%u %lu %llu", 4000000000u, 7UL, 18446744073709551615ULL),
            "4000000000 7 18446744073709551615");
  EXPECT_EQ(F(u"0x%08x:0x%08x", 0xE3069283u, 0x1Fu), "0xe3069283:0x0000001f");
  EXPECT_EQ(F(u"%x %X", -1, 255), "ffffffff FF");  // an int's own width
  EXPECT_EQ(F(u"%04d/%02d/%02d %02d:%02d", 2024, 3, 5, 14, 7), "2024/03/05 14:07");
  EXPECT_EQ(F(u"%f %.2f %g %5.1f|", 1.5, 2.0 / 3, 0.0001, 3.14159), "1.500000 0.67 0.0001   3.1|");
  EXPECT_EQ(F(u"100%% %c%c", u'o', 'k'), "100% ok");
  EXPECT_EQ(F(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), "[   ab][ab   ][ab]");
  // A star takes its width from the argument before the value: 4 then 7 gives three spaces and a
  // 7, and 3 then 8 with the minus gives an 8 and two spaces.
  EXPECT_EQ(F(u"%*d|%-*d|", 4, 7, 3, 8), "   7|8  |");
  // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(F(u"%I64d %hd", 5LL, 70000), "5 4464");
}

TEST(WideFormat, MismatchesAndMissingArgumentsAreSafe) {
  EXPECT_EQ(F(u"%s", 42), "42");
  EXPECT_EQ(F(u"%d", u"text"), "text");
  EXPECT_EQ(F(u"a%sb%dc"), "abc");
  EXPECT_EQ(F(u"%s", static_cast<const char16_t*>(nullptr)), "(null)");
  EXPECT_EQ(F(u"%n%s", u"x"), "x");  // %n never writes and takes no argument
  EXPECT_EQ(F(u"%y %", 1), "%y %");
  EXPECT_EQ(F(u"%s", Tinystr(u"tiny")), "tiny");
  EXPECT_EQ(F(u"%s", std::string("utf8 \xC3\xA9")), "utf8 \xC3\xA9");
  EXPECT_EQ(F(u"%99999999999d", 1).size(), 2047u);  // width bounded, output cut
}

TEST(WideFormat, OutputIsCutAndTerminated) {
  char16_t area[6];
  // The size counts the terminator, so 6 units hold 5 characters. The result is what was stored,
  // not the 8 that snprintf would report for the full text.
  EXPECT_EQ(FormatTo(area, 6, u"%s", u"abcdefgh"), 5u);
  EXPECT_EQ(ToNarrow(area), "abcde");
  EXPECT_EQ(FormatTo(area, 1, u"xyz"), 0u);
  EXPECT_EQ(area[0], 0);
}

TEST(TextCodec, Utf8RoundTripsAndInvalidBytesSurvive) {
  const std::string samples[] = {"plain",
                                 "caf\xC3\xA9",
                                 "\xE4\xB8\xAD\xE6\x96\x87",
                                 "\xF0\x9F\x98\x80",
                                 "\xA4\xA4\xA4\xE5",  // Big5 bytes, not UTF-8
                                 "\xC0\x80 overlong",
                                 "\xED\xA0\x80 surrogate",
                                 std::string("nul\0in", 6),
                                 "\xFF"};
  for (const auto& s : samples) {
    EXPECT_EQ(ToNarrow(ToWide(s)), s);
  }
  EXPECT_EQ(ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // The bytes ED A0 80 above must come back unchanged, so ToWide cannot decode them to a bare
  // D800, which narrows to a question mark.
  EXPECT_EQ(ToNarrow(u"\xD800x"), "?x");  // an unpaired surrogate of our own
}

}  // namespace
}  // namespace core
