// The status line's drawing rule: the FNV-1 hash test, the default colour and the inactive line.
#include <gtest/gtest.h>

#include "ui/StatusLine.h"

namespace ui {
namespace {

TEST(StatusLineTest, HashIsFnv1OverUtf16Units) {
  EXPECT_EQ(StatusLine::Hash(u""), 0x811C9DC5u);
  EXPECT_EQ(StatusLine::Hash(u"a"), 0x050C5D7Eu);  // the published FNV-1 vector for "a"
  EXPECT_NE(StatusLine::Hash(u"\u0161"), StatusLine::Hash(u"a"));  // whole units, not bytes
}

TEST(StatusLineTest, SameTextTwiceDrawsOnce) {
  StatusLine line;
  line.Set(u"Checking", 0x112233);
  EXPECT_TRUE(line.Draw(line.Colour()));
  line.Set(u"Checking", 0x445566);  // another colour alone changes nothing
  EXPECT_FALSE(line.Draw(line.Colour()));
  EXPECT_EQ(line.DrawnColour(), 0x112233u);
  line.Set(u"Checking data", 0x445566);
  EXPECT_TRUE(line.Draw(line.Colour()));
  EXPECT_EQ(line.Draws(), 2u);
}

TEST(StatusLineTest, ColourZeroDrawsDefaultGrey) {
  struct Row {
    uint32_t colour;
    uint32_t drawn;
  };
  const Row rows[] = {{0, 0x3D3D3D}, {0x0000FF, 0x0000FF}, {0x010101, 0x010101}};
  for (const Row& row : rows) {
    StatusLine line;
    line.Set(u"text", row.colour);
    ASSERT_TRUE(line.Draw(row.colour)) << row.colour;
    EXPECT_EQ(line.DrawnColour(), row.drawn) << row.colour;
  }
}

TEST(StatusLineTest, ActiveLineHasBackdropInactiveBlanksTextAndDropsIt) {
  StatusLine line;
  EXPECT_TRUE(line.Active());
  line.Set(u"Downloading", 0);
  ASSERT_TRUE(line.Draw(0));
  EXPECT_TRUE(line.Backdrop());
  EXPECT_EQ(line.Text(), u"Downloading");

  line.SetActive(false);
  line.Set(u"Finished", 0);
  ASSERT_TRUE(line.Draw(0));
  EXPECT_FALSE(line.Backdrop());
  EXPECT_EQ(line.Text(), u"");
  // The hash is the posted text's: the same text again draws nothing.
  line.Set(u"Finished", 0);
  EXPECT_FALSE(line.Draw(0));
}

}  // namespace
}  // namespace ui
