// Removal and the pack check.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using pack::PkgFileInfo;

TEST_F(PackTest, RemovingWhatIsNotThereWritesNothing) {
  HandPack hand;
  hand.Add("", "a.txt", "a");
  hand.Write(temp);
  ASSERT_TRUE(Open());
  // The split list is compared by write time, because a rewrite with unchanged content would leave
  // equal bytes and go unnoticed.
  const auto before = std::filesystem::last_write_time("pkg/pkg.sp");
  const std::string index = File("pkg/pkg.idx");
  EXPECT_FALSE(ctrl.FileRemove(u"b.txt", u".\\pkg"));
  EXPECT_FALSE(ctrl.FileRemove(u"", u".\\pkg"));
  EXPECT_EQ(File("pkg/pkg.idx"), index);
  EXPECT_EQ(std::filesystem::last_write_time("pkg/pkg.sp"), before);
}

// An entry whose split number names no split is marked deleted but keeps key and CRC until
// the next load.
TEST_F(PackTest, RemovingAnEntryWithoutSplitKeepsItsKey) {
  HandPack hand;
  Record r = hand.Add("", "a.txt", "a");
  r.splitNo = 0;
  // Add has already put the record in the index with a valid split number, so the index is built
  // again from the header and the changed copy.
  hand.index = HeaderBytes() + RecordBytes(r);
  hand.Write(temp);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(ctrl.FileRemove(u"A.TXT", u".\\pkg"));
  const PkgFileInfo* entry = ctrl.FileFind(u"a.txt");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->IsDeleted());
  EXPECT_EQ(entry->crc, Crc("a"));
  EXPECT_EQ(ctrl.Splits()[0]->dirty, 0u);
  ASSERT_TRUE(ctrl.RecordsFlush());
  // The first record begins at byte 292, right after the header. Its first four bytes carry the
  // deletion mark once the records are flushed.
  EXPECT_EQ(Get32(File("pkg/pkg.idx"), 292), 0xFFFFFFFFu);
}

TEST_F(PackTest, PackCheckKeepsSoundEntriesInOrderAndDropsTheRest) {
  HandPack hand;
  hand.Add("", "keep1.txt", "first");
  hand.Add("", "empty.txt", "");
  Record noSplit = hand.Add("", "nosplit.txt", "x");
  hand.Add("data\\", "keep2.txt", TextBytes(3000));
  Record badCrc = hand.Add("", "badcrc.txt", "crc");
  Record badStream = hand.Add("", "badstream.txt", TextBytes(2000));
  hand.Add("", "keep3.txt", "third", 2);
  Record noName = hand.Add("", "", "nameless");
  // An unreadable entry right after an identical sound one: a stale read buffer would match.
  hand.Add("", "twin1.txt", "twin");
  Record twin = hand.Add("", "twin2.txt", "twin");
  noSplit.splitNo = 0;
  badCrc.crc ^= 1;
  twin.splitNo = 3;
  hand.splitList.push_back({3, 0, 0});  // listed, but its file is missing
  std::string& split = hand.splits[0];
  split[badStream.dataOffset + badStream.storedSize / 2] ^= 0x10;
  for (const Record* r : {&noSplit, &badCrc, &noName, &twin}) {
    hand.index.replace(r->recordOffset, 592, RecordBytes(*r));
  }
  hand.Write(temp);
  Open();

  std::vector<std::pair<int32_t, int32_t>> progress;
  ctrl.SetProgress([&](int32_t i, int32_t n) { progress.emplace_back(i, n); });
  EXPECT_TRUE(ctrl.PackCheck());

  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress[0], std::make_pair(0, 10));
  EXPECT_EQ(progress[9], std::make_pair(9, 10));
  const std::string index = File("pkg/pkg.idx");
  ASSERT_EQ(index.size(), 292u + 4 * 592);
  const char* kept[] = {"keep1.txt", "keep2.txt", "keep3.txt", "twin1.txt"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Get32(index, 292 + 592 * i + 8), 292 + 592 * i) << i;
    EXPECT_EQ(ctrl.Entries()[i]->name, kept[i]);
  }
  EXPECT_EQ(ctrl.FileFind(u"nosplit.txt"), nullptr);
  EXPECT_EQ(Read(ctrl.FileFind(u"data/keep2.txt")), TextBytes(3000));
  EXPECT_EQ(File("pkg/pkg.sp"), SplitListBytes({{1, hand.splitList[0].storedBytes, 1},
                                                {2, hand.splitList[1].storedBytes, 0},
                                                {3, 0, 1}}));
}

// A check whose new index cannot replace the old one vouches for no entry.
TEST_F(PackTest, PackCheckSaysWhenItsIndexCannotBeSaved) {
  HandPack hand;
  hand.Add("", "a.txt", "a");
  hand.Write(temp);
  ASSERT_TRUE(Open());
  std::filesystem::create_directory("pkg/pkg.idx.new");  // the new index cannot be written
  EXPECT_FALSE(ctrl.PackCheck());
}

}  // namespace
}  // namespace pack_test
