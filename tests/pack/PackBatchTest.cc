// Records reach the index in batches: what a process killed after any add or removal leaves
// on disk must come back, after the tails are cut, as a pack whose every entry reads back
// whole; a full batch is on disk without a save; a save writes what is pending.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 150;  // more than two batches

std::string Name(int i) {
  return "data\\f" + std::to_string(i) + ".bin";
}

std::string Bytes(int i, int version) {
  return (i % 3 == 0 ? RandomBytes(3000 + i, i + 100 * version) : TextBytes(2000 + 37 * i)) +
         std::to_string(version);
}

class PackBatchTest : public PackTest {
 protected:
  // A copy of ".\pkg" as it is now: what SIGKILL would leave, since every write is a pwrite.
  void Snapshot(const std::string& label) {
    const fs::path to = fs::path("snapshots") / std::to_string(snapshots.size());
    fs::create_directories(to);
    fs::copy("pkg", to / "pkg", fs::copy_options::recursive);
    snapshots.push_back(label);
  }
  std::vector<std::string> snapshots;
};

// An install of 150 files then an update that replaces every fifth one, with a snapshot after
// each change: every snapshot opens, loses its unrecorded tails, and then holds only entries
// that read back as one of the versions written, with no tail left.
TEST_F(PackBatchTest, AKillAfterAnyChangeLeavesAConsistentPack) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ctrl.SetFastCompression(true);
  Snapshot("empty");
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = Bytes(i, 0);
    ASSERT_TRUE(Add(Name(i), bytes)) << i;
    Snapshot("add " + std::to_string(i));
  }
  ASSERT_TRUE(ctrl.IndexSave());
  Snapshot("saved");
  for (int i = 0; i < kFiles; i += 5) {
    const std::string name = Name(i);
    const std::u16string path(name.begin(), name.end());
    ASSERT_TRUE(ctrl.FileRemove(path.c_str(), u".\\pkg")) << i;
    Snapshot("remove " + std::to_string(i));
    ASSERT_TRUE(Add(Name(i), Bytes(i, 1))) << i;
    Snapshot("update " + std::to_string(i));
  }
  ASSERT_TRUE(ctrl.IndexSave());
  Snapshot("saved again");

  const fs::path game = fs::current_path();
  int liveAtFirstBatch = -1;
  for (size_t s = 0; s < snapshots.size(); ++s) {
    const std::string& label = snapshots[s];
    fs::current_path(game / "snapshots" / std::to_string(s));
    pack::PackCtrl pack;
    ASSERT_TRUE(pack.PackOpen()) << label;
    pack.DataTailsCut();
    EXPECT_TRUE(pack.DataTails().empty()) << label;
    int live = 0;
    for (const pack::PkgFileInfo* entry : pack.Entries()) {
      if (entry->IsDeleted()) continue;
      ++live;
      const int i = std::stoi(entry->name.substr(1));
      std::string back(entry->size, '\0');
      EXPECT_TRUE(pack.FileRead(entry, reinterpret_cast<uint8_t*>(back.data()), entry->size))
          << label << " " << entry->name;
      EXPECT_TRUE(back == Bytes(i, 0) || back == Bytes(i, 1)) << label << " " << entry->name;
    }
    if (label == "add 63") liveAtFirstBatch = live;
    if (label.rfind("saved", 0) == 0) {
      EXPECT_EQ(live, kFiles) << label;
    }
  }
  fs::current_path(game);
  // A full batch is recorded without a save: a stop or a kill keeps it.
  EXPECT_EQ(liveAtFirstBatch, 64);
}

}  // namespace
}  // namespace pack_test
