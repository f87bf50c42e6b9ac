// Names and sizes from the server that must be refused, and how names are printed.
#include <gtest/gtest.h>

#include <string>

#include "patch/ListLine.h"
#include "patch/SafeGamePath.h"

namespace {

// Dots are judged by where the path ends up: a\..\b.bin stays inside and passes, ..\..\x climbs
// out and is refused. The length edge lies above 259 units, which pass, while 300 are refused.
TEST(HostileNameTest, UnsafeNamesAreRefused) {
  struct Case {
    std::u16string name;
    bool safe;
  };
  const Case cases[] = {
      {u"data\\db\\a.bin", true},
      {u"a\\..\\b.bin", true},
      {u"..\\..\\x", false},
      {u"\\rooted", false},
      {u"/rooted", false},
      {u"C:\\x", false},
      {u"\"C:\"\\x", false},
      {u"\"ab:c\".txt", true},
      {std::u16string(u"a\0b", 3), false},
      {u"a\x1b[31mred", false},
      {std::u16string(300, u'a'), false},
      {std::u16string(259, u'a'), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(patch::IsSafeGamePath(cases[i].name), cases[i].safe) << "row " << i;
  }
}

TEST(HostileNameTest, NamesArePrintedEscaped) {
  EXPECT_EQ(patch::EscapedForLog(std::string_view("a\x1b[31m\\b")), "a\\x1b[31m\\b");
  // The length 3 must be passed, because a plain literal would end at its zero byte.
  EXPECT_EQ(patch::EscapedForLog(std::string_view("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(patch::EscapedForLog(std::string(400, 'x')).size(), patch::kMaxLoggedNameBytes + 3);
}

TEST(HostileNameTest, SizesAreExactOrRefused) {
  struct Case {
    const char16_t* line;
    bool exact;
  };
  // The edge is the largest signed 32-bit value: 2147483647 is exact, 2147483648 is not.
  const Case cases[] = {
      {u"a.bin:20240102030405:1234:0x10", true},     {u"a.bin:20240102030405:2147483647:1", true},
      {u"a.bin:20240102030405:2147483648:1", false}, {u"a.bin:20240102030405:5000000000:1", false},
      {u"a.bin:20240102030405:-5:1", false},         {u"a.bin:20240102030405:12abc:1", false},
      {u"a.bin:20240102030405::1", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto fields = patch::ParseListLine(cases[i].line);
    // A refused size does not refuse the line: the fields still come back, and sizeExact alone
    // tells the cases apart.
    ASSERT_TRUE(fields.has_value()) << "row " << i;
    EXPECT_EQ(fields->sizeExact, cases[i].exact) << "row " << i;
  }
}

}  // namespace
