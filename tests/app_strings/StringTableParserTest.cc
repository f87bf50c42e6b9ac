/*
 * Feeds small texts to app::ParseStringTable and its byte variant and checks which keys and texts
 * end up in the table. The line rules are kept as rows in LineCases, each parsed into a fresh
 * table and probed for one key; the other tests cover the returned count, the length limit and the
 * byte order. Lookup keeps a missing key apart from an empty text, and Show carries that
 * difference into the compared strings.
 */
#include "app/StringTableParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/TextCodec.h"

namespace {

using namespace std::string_literals;
using Table = core::TinyMap<core::Tinystr>;

// Returns a copy, so the result does not depend on the table. nullopt means that no node exists,
// whereas a key stored with nothing after = gives an empty string.
std::optional<std::u16string> Lookup(Table& table, const std::u16string& key) {
  const Table::Node* node = table.Find(key.c_str());
  if (node == nullptr) return std::nullopt;
  return std::u16string(node->value.View());
}

// The quotes let an empty text print as "" and stay distinct from a missing entry.
std::string Show(const std::optional<std::u16string>& text) {
  return text ? "\"" + core::ToNarrow(*text) + "\"" : "(no entry)";
}

struct LineCase {
  const char* name;
  std::u16string input;
  std::u16string key;
  std::optional<std::u16string> text;  // nullopt: the key has no entry
};

// A key or text ends at the first two equal blanks in a row. In the key of a blank and two tabs,
// the tabs are the first such pair, so the single blank stays in the key. Rows that come in twos
// parse the same input and probe a second key, to show where the entry did not go. Inputs with a
// NUL inside need the s suffix, since a plain literal would be cut there.
const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"tab padding stays out of the key", u"IDS_OK\t\t\t=Confirm\r\n", u"IDS_OK", u"Confirm"},
      {"space padding", u"K  =v\r\n", u"K", u"v"},
      {"mixed padding cut at its pair", u"K \t\t=v\r\n", u"K ", u"v"},
      {"mixed padding: plain key absent", u"K \t\t=v\r\n", u"K", std::nullopt},
      {"space and tab are no pair", u"K \t=v\r\n", u"K \t", u"v"},
      {"space and tab: plain key absent", u"K \t=v\r\n", u"K", std::nullopt},
      {"trailing comment dropped", u"K\t\t=Low\t\t#2 times\r\n", u"K", u"Low"},
      {"leading and single trailing blanks kept", u" K\t\t= v \r\n", u" K", u" v "},
      {"no escapes", u"K\t\t=Filesize error \\n\r\n", u"K", u"Filesize error \\n"},
      {"line ends right after =", u"K\t\t=\r\nL\t\t=x\r\n", u"K", u""},
      {"text starting with 0 is stored", u"K\t\t=0%\r\n", u"K", u"0%"},
      {"second = ends the text", u"K\t\t=first=second\r\n", u"K", u"first"},
      {"quoted = is text, quotes stay", u"K\t\t=\"a=b\" c\r\n", u"K", u"\"a=b\" c"},
      {"quoted = in the key", u"\"A=B\"\t\t=v\r\n", u"\"A=B\"", u"v"},
      {"only a quoted =", u"K\t\t\"=v\"\r\n", u"K", std::nullopt},
      {"no = at all", u"JUST TEXT\r\n", u"JUST TEXT", std::nullopt},
      {"empty key", u"\t\t=v\r\n", u"", std::nullopt},
      {"comment line", u"#K\t\t=v\r\n", u"#K", std::nullopt},
      {"one-unit line", u"K\r\n=\r\n", u"K", std::nullopt},
      {"two-unit line", u"K=\r\n", u"K", u""},
      {"case differs", u"IDS_OK\t\t=Confirm\r\n", u"ids_ok", std::nullopt},
      {"last duplicate wins", u"K\t\t=old\r\nK\t\t=new\r\n", u"K", u"new"},
      {"BOM keeps a first-line comment", u"\uFEFF#K\t\t=v\r\n", u"\uFEFF#K", u"v"},
      {"BOM belongs to the first key", u"\uFEFFK\t\t=v\r\nL\t\t=w\r\n", u"K", std::nullopt},
      {"BOM first key found with it", u"\uFEFFK\t\t=v\r\nL\t\t=w\r\n", u"\uFEFFK", u"v"},
      {"BOM not on later lines", u"\uFEFFK\t\t=v\r\nL\t\t=w\r\n", u"L", u"w"},
      {"lines split at CR", u"A\t\t=1\rB\t\t=2\rC\t\t=3", u"B", u"2"},
      {"lines split at LF", u"A\t\t=1\nB\t\t=2\nC\t\t=3", u"B", u"2"},
      {"runs of line ends", u"A\t\t=1\r\n\r\n\n\r\rB\t\t=2", u"B", u"2"},
      {"last line without line end", u"A\t\t=1\r\nB\t\t=tail", u"B", u"tail"},
      {"text ends at a NUL unit", u"A\t\t=1\r\n\0B\t\t=2\r\n"s, u"B", std::nullopt},
      {"text before a NUL unit", u"A\t\t=1\0\r\nB\t\t=2\r\n"s, u"A", u"1"},
      {"text cut to 511 units", u"K\t\t=" + std::u16string(600, u'x'), u"K",
       std::u16string(511, u'x')},
      {"key cut to 511 units", std::u16string(600, u'k') + u"\t\t=v", std::u16string(511, u'k'),
       u"v"},
  };
  return cases;
}

TEST(StringTableParser, LinesGiveTheirEntries) {
  for (const LineCase& c : LineCases()) {
    // Exactly sized, unterminated input: the parser must stay inside it.
    const std::vector<char16_t> units(c.input.begin(), c.input.end());
    // A new table for each row, so an entry left by an earlier row cannot satisfy a later one.
    Table table;
    app::ParseStringTable(units.data(), units.size(), table);
    EXPECT_EQ(Show(Lookup(table, c.key)), Show(c.text)) << c.name;
  }
}

TEST(StringTableParser, CountsKeysNewToTheTable) {
  const std::u16string text =
      u"\uFEFF#comment\r\nA\t\t=1\r\nB\t\t=2\r\nA\t\t=3\r\nno entry\r\n=x\r\nC\t\t=\r\n";
  Table table;
  // A, B and C are new. The second A only replaces a text, "no entry" has no =, and "=x" has an
  // empty key, so none of them counts.
  EXPECT_EQ(app::ParseStringTable(text.data(), text.size(), table), 3u);
  // The second pass finds its keys already present and returns 0, though it still stores again: A
  // goes to 1 and back to 3.
  EXPECT_EQ(app::ParseStringTable(text.data(), text.size(), table), 0u);
  EXPECT_EQ(Show(Lookup(table, u"A")), Show(u"3"s));
}

TEST(StringTableParser, ReadsOnlyTheGivenCount) {
  const std::u16string text = u"K\t\t=abcdef\r\nL\t\t=x\r\n";
  Table table;
  // Six units are K, two tabs, =, a and b, so the text stops at "ab" and the line for L is never
  // reached.
  app::ParseStringTable(text.data(), 6, table);
  EXPECT_EQ(Show(Lookup(table, u"K")), Show(u"ab"s));
  EXPECT_EQ(Show(Lookup(table, u"L")), Show(std::nullopt));

  Table none;
  // A null pointer gives no entries even with a count of 10, so the count alone must not lead to a
  // read.
  EXPECT_EQ(app::ParseStringTable(nullptr, 10, none), 0u);
  EXPECT_EQ(app::ParseStringTable(text.data(), 0, none), 0u);
}

TEST(StringTableParser, BytesAreLittleEndianAndAnOddByteIsIgnored) {
  // The first two bytes form FEFF, which joins the key K. 2D 4E is read low byte first as 4E2D,
  // and the last byte, 41, has no partner and adds nothing.
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 'K', 0, '=', 0, 'a', 0, 0x2D, 0x4E, 0x41};
  Table table;
  EXPECT_EQ(app::ParseStringTableBytes(bytes, table), 1u);
  EXPECT_EQ(Show(Lookup(table, u"\uFEFFK")), Show(u"a\u4E2D"s));
}

}  // namespace
