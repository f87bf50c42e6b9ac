/*
 * Compares Tinystr's edits, formatting, splitting and path normalising with literal results, then
 * holds PathKeyBuffer to what PathNormalize gives for the same name. Most checks narrow the UTF-16
 * text first, while those about cut-off lengths count units. Split and PathNormalize run from
 * tables, with a fresh object for each row, so no state passes from one case to the next.
 */
#include "core/Tinystr.h"

#include <gtest/gtest.h>

#include <string>

#include "core/PathKeyBuffer.h"
#include "core/TextCodec.h"

namespace core {
namespace {

// EXPECT_EQ on two char16_t pointers would compare addresses; as std::string the contents are
// compared and a failure prints readable text.
std::string Narrow(const char16_t* s) {
  return ToNarrow(s);
}

TEST(Tinystr, AbsentTextReadsEmptyAndAssignOfNullKeepsText) {
  Tinystr s;
  EXPECT_FALSE(s.HasText());
  EXPECT_EQ(Narrow(s.Text()), "");
  s.Assign(u"abc");
  s.Assign(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(Narrow(s.Text()), "abc");
  s.Append(nullptr);
  s.Append(u"");
  s.Append(u"de");
  EXPECT_EQ(Narrow(s.Text()), "abcde");
  EXPECT_EQ(s.Length(), 5u);
  // Source and destination overlap here, so an Assign that cleared or released its buffer before
  // reading the argument would lose the text.
  s.Assign(s.Text() + 1);  // from its own buffer
  EXPECT_EQ(Narrow(s.Text()), "bcde");
}

TEST(Tinystr, SmallEdits) {
  Tinystr s(u"Data\\MAP.Nif");
  s.Lower();
  EXPECT_EQ(Narrow(s.Text()), "data\\map.nif");
  EXPECT_TRUE(s.Contains(u"map"));
  EXPECT_FALSE(s.Contains(u"MAP"));
  // An object without text contains nothing, not even the empty string.
  EXPECT_FALSE(Tinystr().Contains(u""));
  // The four units of ".nif" go, dot included; ".txt" below is exactly four units long and is
  // refused.
  EXPECT_TRUE(s.CutExtension());
  EXPECT_EQ(Narrow(s.Text()), "data\\map");
  Tinystr shortName(u".txt");
  EXPECT_FALSE(shortName.CutExtension());  // length must exceed 4
  s.DropFirst();
  EXPECT_EQ(Narrow(s.Text()), "ata\\map");
  Tinystr empty(u"");
  // Dropping from an empty text must leave the length at 0 and not step below it.
  empty.DropFirst();
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(Tinystr, FormatCutsAt2047Units) {
  Tinystr s;
  s.Format(u"%s-%d", u"name", 42);
  EXPECT_EQ(Narrow(s.Text()), "name-42");
  std::u16string longText(5000, u'x');
  s.Format(u"%s", longText.c_str());
  EXPECT_EQ(s.Length(), 2047u);
}

// The result is true only when the text has exactly `count` fields. The parts are checked in
// either case, because a false result still leaves readable fields.
struct SplitCase {
  const char* name;
  const char16_t* text;
  char16_t separator;
  uint32_t count;
  bool result;
  std::vector<std::string> parts;  // fields expected after the call
};

TEST(Tinystr, Split) {
  // With count 3, "a:b:c:d" stores a, b and c; the last field does not take in ":d", and the
  // surplus only makes the result false. With "a:b" the missing third field reads as empty. A
  // separator between quotes does not split, and the quotes stay in the field.
  const SplitCase cases[] = {
      {"four fields", u"a:b:c:d", u':', 4, true, {"a", "b", "c", "d"}},
      {"too many fields", u"a:b:c:d", u':', 3, false, {"a", "b", "c"}},
      {"too few fields", u"a:b", u':', 3, false, {"a", "", ""}},
      {"quotes group", u"a:\"b:c\":d", u':', 3, true, {"a", "\"b:c\"", "d"}},
      {"empty middle", u"a::b", u':', 3, true, {"a", "", "b"}},
      {"trailing separator", u"a:", u':', 2, true, {"a", ""}},
      {"string table line", u"KEY\t\t=one=two", u'=', 2, false, {"KEY\t\t", "one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tinystr s;
    EXPECT_EQ(s.Split(c.text, c.separator, c.count), c.result);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(Narrow(s.Part(static_cast<uint32_t>(i))), c.parts[i]) << "field " << i;
    }
  }
}

TEST(Tinystr, SplitCutsLongFieldsAndRefusesNull) {
  Tinystr s;
  EXPECT_FALSE(s.Split(nullptr, u':', 2));
  EXPECT_EQ(Narrow(s.Part(0)), "");  // no Split happened
  // A field of 600 units is cut to 511 without failing the call. The rest of it is skipped up to
  // the separator, so the next field is still "b".
  std::u16string text(600, u'a');
  text += u":b";
  EXPECT_TRUE(s.Split(text.c_str(), u':', 2));
  EXPECT_EQ(std::u16string(s.Part(0)).size(), 511u);
  EXPECT_EQ(Narrow(s.Part(1)), "b");
}

TEST(Tinystr, PathNormalize) {
  const struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"./Data\\DB/..\\Ui\\x.TGA", "data\\ui\\x.tga"},
      {u"..\\..\\a", "a"},
      {u"\\\\.\\/a/b", "a\\b"},
      {u"a\\.\\b", "a\\b"},
      {u"a\\b\\", "a\\b\\"},
      {u"a\\\\b", "a\\\\b"},  // empty segments stay
      {u"a\\..", ""},
      {u"..", ""},
      {u"a\\b\\..\\..\\..\\c", "c"},
      {u"da\tta\r\n\\X", "data\\x"},
      {u"\x00C4\\B", "\xC3\x84\\b"},  // only ASCII letters are lowered
  };
  for (const auto& c : cases) {
    Tinystr s(c.in);
    s.PathNormalize();
    EXPECT_EQ(Narrow(s.Text()), c.out) << Narrow(c.in);
  }
  std::u16string longPath(3000, u'a');
  Tinystr s(longPath.c_str());
  s.PathNormalize();
  EXPECT_EQ(s.Length(), 2047u);
}

TEST(Tinystr, CopiesAreIndependent) {
  Tinystr a(u"one");
  Tinystr b = a;
  b.Append(u"two");
  EXPECT_EQ(Narrow(a.Text()), "one");
  EXPECT_EQ(Narrow(b.Text()), "onetwo");
  // From here on b is moved from, so only c is read.
  Tinystr c = std::move(b);
  EXPECT_EQ(Narrow(c.Text()), "onetwo");
}

// PathNormalize serves as the reference, so a change to its rules must be made in PathKeyBuffer
// too or this test fails.
TEST(PathKeyBufferTest, IsTheKeyPathNormalizeGives) {
  // The "a\" prefix takes the name two units over kMaxPathKey, so both sides have to cut it at the
  // same place.
  const std::u16string longName = u"a\\" + std::u16string(Tinystr::kMaxPathKey, u'B');
  // The explicit length of 5 keeps the NUL and the "c" after it, which a plain literal pointer
  // would lose.
  const std::u16string withNul(u"a/b\0c", 5);
  const std::u16string_view names[] = {u"Data\\DB\\Items.bin",
                                       u"data/ui/X.TGA",
                                       u"a\\\\b\\",
                                       u"...a\\b",
                                       u"a\\...\\b",
                                       u"a\\.\\b",
                                       u"a\\..\\b",
                                       u"a/./b/..",
                                       u"./a",
                                       u".\\A",
                                       u"/a",
                                       u"\\a",
                                       u"a\tb",
                                       u"a\r\nb",
                                       u"",
                                       u".",
                                       u"..",
                                       u"\"x:Y\".txt",
                                       u"a..\\.b",
                                       longName,
                                       withNul};
  for (const std::u16string_view name : names) {
    Tinystr expected(name);
    expected.PathNormalize();
    // Keys are looked up as NUL-terminated texts.
    EXPECT_EQ(std::u16string_view(PathKeyBuffer(name).Text()), std::u16string_view(expected.Text()))
        << ToNarrow(name);
  }
}

}  // namespace
}  // namespace core
