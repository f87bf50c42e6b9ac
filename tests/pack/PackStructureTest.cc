// The pack's structural checks: damaged packs made by hand, what StructureFaults names in each,
// and what StructureRepair leaves (sound entries kept and readable, the files of faulty records
// gone from the pack, the split list rebuilt, the bytes of lost records cut back).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using Kind = pack::StructureFault::Kind;

// Three entries in split 1, two in split 2.
HandPack SoundPack() {
  HandPack hand;
  hand.Add("data\\", "a.bin", TextBytes(3000));
  hand.Add("data\\", "b.bin", RandomBytes(900, 1));
  hand.Add("data\\", "c.bin", "c");
  hand.Add("data\\", "d.bin", RandomBytes(700, 2), 2);
  hand.Add("data\\", "e.bin", TextBytes(500), 2);
  return hand;
}

std::string Zeroed(std::string bytes, size_t from, size_t count) {
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = '\0';
  return bytes;
}

constexpr size_t kRecord = 592;
constexpr size_t kHeader = 292;

struct Case {
  const char* name;
  std::function<void(HandPack&)> damage;  // on the sound pack before it is written
  std::vector<Kind> faults;
  std::vector<std::string> lost;  // the files no longer in the pack: their records were faulty
  size_t tails = 0;               // splits it cuts back: what the lost records placed there
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"sound", [](HandPack&) {}, {}, {}},
      {"split cut short inside b.bin",
       [](HandPack& h) { h.splits[0].resize(h.splits[0].size() - 10); },
       {Kind::kRecordOutsideSplit, Kind::kRecordOutsideSplit},
       {"data\\b.bin", "data\\c.bin"},
       1},
      {"split 2 missing",
       [](HandPack& h) { h.splits[1].clear(); },  // written empty, as a cut leaves it
       {Kind::kRecordOutsideSplit, Kind::kRecordOutsideSplit},
       {"data\\d.bin", "data\\e.bin"}},
      {"zeroed split list record",
       [](HandPack& h) {
         h.splitList[0] = {0, 0, 0};
       },
       {Kind::kSplitListDamaged},
       {}},
      {"split list one record short",
       [](HandPack& h) { h.splitList.pop_back(); },
       {Kind::kSplitListDamaged},
       {}},
      {"split list emptied",
       [](HandPack& h) { h.splitList.clear(); },
       {Kind::kSplitListDamaged},
       {}},
      {"split list counting fewer bytes than its streams end at",
       [](HandPack& h) { h.splitList[1].storedBytes -= 1; },
       {Kind::kSplitListDamaged},
       {}},
      {"torn last record",
       [](HandPack& h) { h.index.resize(h.index.size() - 300); },
       {Kind::kIndexTornTail},
       {"data\\e.bin"},
       1},
      {"zeroed last record",
       [](HandPack& h) { h.index = Zeroed(h.index, h.index.size() - kRecord, kRecord); },
       {Kind::kRecordTorn},
       {"data\\e.bin"},
       1},
      // The record's first page reached the disk, the rest of it did not: its name is cut
      // short, its folder and split number are zero.
      {"record half-written",
       [](HandPack& h) { h.index = Zeroed(h.index, kHeader + 2 * kRecord + 62, kRecord - 62); },
       {Kind::kRecordTorn},
       {"data\\c.bin"},
       1},
  };
  return cases;
}

TEST_F(PackTest, StructureFaultsAreFoundFromSizesAndMendedWithoutLosingSoundEntries) {
  const HandPack sound = SoundPack();
  const std::vector<std::string> keys = {"data\\a.bin", "data\\b.bin", "data\\c.bin", "data\\d.bin",
                                         "data\\e.bin"};
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("pkg");
    std::filesystem::create_directory("pkg");
    HandPack hand = sound;
    c.damage(hand);
    hand.Write(temp);
    pack::PackCtrl pack;
    pack.PackOpen();
    std::vector<Kind> found;
    for (const pack::StructureFault& fault : pack.StructureFaults()) {
      found.push_back(fault.kind);
      EXPECT_FALSE(pack::DescribeStructureFault(fault).empty());
    }
    EXPECT_EQ(found, c.faults);

    const pack::PackCtrl::StructureRepairResult repair = pack.StructureRepair();
    EXPECT_EQ(repair.faults.size(), c.faults.size());
    EXPECT_EQ(repair.tails.size(), c.tails);
    ASSERT_TRUE(pack.IndexSave());

    // Reopened: no fault is left, and every entry not removed reads back whole.
    pack::PackCtrl reopened;
    reopened.PackOpen();
    EXPECT_TRUE(reopened.StructureFaults().empty());
    EXPECT_TRUE(reopened.DataTails().empty());
    for (const std::string& key : keys) {
      const pack::PkgFileInfo* entry = reopened.FileFind(core::ToWide(key).c_str());
      const bool lost = std::find(c.lost.begin(), c.lost.end(), key) != c.lost.end();
      EXPECT_EQ(entry == nullptr || entry->IsDeleted(), lost) << key;
      if (lost || entry == nullptr) continue;
      std::string bytes(entry->size, '\0');
      EXPECT_TRUE(reopened.FileRead(entry, reinterpret_cast<uint8_t*>(bytes.data()), entry->size))
          << key;
      EXPECT_EQ(Crc(bytes), entry->crc) << key;
    }
  }
}

// The rebuilt list: each split's stored bytes end where its last stream ends, and a split whose
// streams leave dead space (a deleted record) is dirty.
TEST_F(PackTest, RebuiltSplitListFollowsTheIndex) {
  HandPack hand = SoundPack();
  Record dead = hand.Add("data\\", "dead.bin", "gone", 2);
  dead.seqNo = -1;
  hand.index.replace(dead.recordOffset, kRecord, RecordBytes(dead));
  const std::vector<SplitRecord> want = {{1, hand.splitList[0].storedBytes, 0},
                                         {2, hand.splitList[1].storedBytes, 1}};
  hand.splitList = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  hand.Write(temp);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(ctrl.SplitListRepair());
  EXPECT_EQ(File("pkg/pkg.sp"), SplitListBytes(want));
  EXPECT_FALSE(ctrl.SplitListRepair());  // a sound list stays as it is
}

// The pack check reads entries through the split list: it rebuilds a damaged one first instead
// of losing every entry of the splits it misses.
TEST_F(PackTest, PackCheckRebuildsAMissingOrZeroedSplitList) {
  for (const bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "zeroed split list" : "no split list");
    std::filesystem::remove_all("pkg");
    std::filesystem::create_directory("pkg");
    HandPack hand = SoundPack();
    const std::vector<SplitRecord> want = hand.splitList;
    hand.splitList = {{0, 0, 0}, {0, 0, 0}};
    hand.Write(temp, withList);
    pack::PackCtrl pack;
    pack.PackOpen();
    EXPECT_TRUE(pack.PackCheck());
    int32_t live = 0;
    for (const pack::PkgFileInfo* entry : pack.Entries()) live += entry->IsDeleted() ? 0 : 1;
    EXPECT_EQ(live, 5);
    EXPECT_EQ(File("pkg/pkg.sp"), SplitListBytes(want));
  }
}

}  // namespace
}  // namespace pack_test
