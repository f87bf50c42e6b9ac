/*
 * Checks the string table resource itself: its bytes, its line structure, the number and grouping
 * of its entries and the padding of its keys. Most tests turn the bytes into UTF-16 units with
 * EmbeddedUnits, drop the byte-order mark and split the rest with Lines, so that the raw text can
 * be compared with what app::ParseStringTable makes of it. The expected sizes and counts are
 * exact, so a change to the resource has to be matched here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CStringTable.h"
#include "app/StringTableParser.h"
#include "core/TextCodec.h"
#include "resources/EmbeddedResource.h"

namespace {

// The embedded table as UTF-16 units, byte-order mark included.
std::u16string EmbeddedUnits() {
  const resources::EmbeddedResource resource = resources::EmbeddedResource::Find(
      app::CStringTable::kResourceType, app::CStringTable::kResourceId);
  const std::span<const uint8_t> bytes = resource.Bytes();
  // Halving the size ignores an odd last byte. The low byte comes first, so the leading FF FE
  // becomes the single unit FEFF.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
  return units;
}

// Lines of the embedded text split at CR LF, which must be the only line end.
std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t pos = 0;
  // Text after the last CR LF is dropped, so a last line without a line end would go unseen; the
  // storage test checks that the text ends with one. Blank lines are kept as empty strings.
  while (pos < text.size()) {
    const size_t end = text.find(u"\r\n", pos);
    if (end == std::u16string_view::npos) break;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

TEST(EmbeddedTable, StoredAsUtf16LeWithByteOrderMarkAndCrLf) {
  const resources::EmbeddedResource resource = resources::EmbeddedResource::Find("BIN", 1098);
  ASSERT_TRUE(resource.IsPresent());
  const std::span<const uint8_t> bytes = resource.Bytes();
  ASSERT_EQ(bytes.size(), 10208u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  const std::u16string units = EmbeddedUnits();
  EXPECT_TRUE(units.ends_with(u"\r\n"));
  // The parser ends the text at a NUL unit, so one in here would hide the entries after it.
  EXPECT_EQ(units.find(u'\0'), std::u16string::npos);
  // Every CR starts a CR LF and every LF ends one.
  const std::vector<std::u16string> lines = Lines(std::u16string_view(units).substr(1));
  // The split consumed each CR LF pair, so a CR or LF still inside a line stands alone.
  for (const std::u16string& line : lines) {
    EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos) << core::ToNarrow(line);
  }
}

TEST(EmbeddedTable, HoldsTheEntriesInThreeGroups) {
  const std::u16string units = EmbeddedUnits();
  core::TinyMap<core::Tinystr> table;
  // The parser counts only keys new to the table, so a repeated key would leave this below the
  // number of entry lines counted further down.
  EXPECT_EQ(app::ParseStringTable(units.data(), units.size(), table), 121u);

  const std::vector<std::u16string> lines = Lines(std::u16string_view(units).substr(1));
  ASSERT_GE(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].starts_with(u"#")) << i;
  // The first entry after each run of comment lines opens a group.
  std::vector<std::u16string> openers;
  bool inComment = false;
  size_t entries = 0;
  for (const std::u16string& line : lines) {
    const bool comment = line.starts_with(u"#");
    // Only the entry directly after a comment line is taken: two comment lines followed by three
    // entries give one opener. The key is cut at its first blank or tab.
    if (!comment && inComment) openers.push_back(line.substr(0, line.find_first_of(u" \t")));
    // Each line without a leading # counts, even an empty one, so a blank line in the resource
    // would push this past 121.
    if (!comment) ++entries;
    inComment = comment;
  }
  EXPECT_EQ(entries, 121u);
  EXPECT_EQ(openers,
            (std::vector<std::u16string>{u"IDS_VIDEO_DLG", u"IDS_NONE", u"IDS_UPDATE_BTN"}));
  const auto autoPatch = std::find(lines.begin(), lines.end(), u"#Auto Patch ");
  ASSERT_NE(autoPatch, lines.end());
}

TEST(EmbeddedTable, KeysArePaddedWithPairsExceptOne) {
  const std::u16string units = EmbeddedUnits();
  for (const std::u16string& line : Lines(std::u16string_view(units).substr(1))) {
    if (line.starts_with(u"#")) continue;
    // Entry lines need a blank or tab; without one, keyEnd is npos and substr throws
    // std::out_of_range.
    const size_t keyEnd = line.find_first_of(u" \t");
    const std::u16string padding = line.substr(keyEnd, line.find(u'=') - keyEnd);
    // A blank and a tab are two different units, not a pair, so the parser leaves them in the key
    // and lookups must spell them out.
    if (line.starts_with(u"IDS_ERR_INVALID_INTERNET")) {
      EXPECT_EQ(padding, u" \t");
    } else {
      EXPECT_TRUE(padding.find(u"\t\t") != std::u16string::npos ||
                  padding.find(u"  ") != std::u16string::npos)
          << core::ToNarrow(line);
    }
    // Two tabs also end a text, which is how the trailing comment stays out of the value Low.
    if (line.starts_with(u"IDS_AA_LV1")) {
      EXPECT_TRUE(line.ends_with(u"=Low\t\t#2 times")) << core::ToNarrow(line);
    }
  }
}

TEST(EmbeddedTable, AbsentItemsAreEmpty) {
  const resources::EmbeddedResource missing = resources::EmbeddedResource::Find("BIN", 1099);
  EXPECT_FALSE(missing.IsPresent());
  EXPECT_TRUE(missing.Bytes().empty());
  core::TinyMap<core::Tinystr> table;
  EXPECT_EQ(app::ParseStringTableBytes(missing.Bytes(), table), 0u);
}

}  // namespace
