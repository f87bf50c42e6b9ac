// A stream added in pieces is recorded only at the finish: it then reads back like any entry
// (bytes written past the stream cut), and every way of not finishing it (abandoned, a live
// key, a stream longer than what was written, a kill before the finish) leaves the split as it
// was and no entry, so the next add or open sees the pack it had.
#include <filesystem>
#include <functional>
#include <string>

#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kStreamOffset = 884;
constexpr size_t kPiece = 100000;

class PackStreamedEntryTest : public PackTest {
 protected:
  void SetUp() override {
    temp.Write("pkg/pkg.idx", HeaderBytes());
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Add("data\\before.bin", TextBytes(5000)));
    ASSERT_TRUE(ctrl.IndexSave());
    splitBefore = fs::file_size("pkg/pkg001.pkg");
  }
  // Begins a stream and writes `bytes` in pieces.
  bool Stream(const std::string& bytes) {
    if (!ctrl.EntryStreamBegin()) return false;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      const std::string piece = bytes.substr(at, kPiece);
      if (!ctrl.EntryStreamWrite(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) {
        return false;
      }
    }
    return true;
  }
  const std::string plain = RandomBytes(size_t{1} << 20, 3) + TextBytes(size_t{2} << 20);
  const std::string package = Package(plain);
  const std::string stream = package.substr(kStreamOffset);
  uintmax_t splitBefore = 0;
};

TEST_F(PackStreamedEntryTest, AFinishedStreamReadsBackWithWhatFollowedItCut) {
  ASSERT_TRUE(Stream(stream + "junk"));
  ASSERT_TRUE(ctrl.EntryStreamFinish(static_cast<uint32_t>(plain.size()), Crc(plain),
                                     static_cast<uint32_t>(stream.size()), u"data\\big.bin",
                                     1700000000));
  ASSERT_TRUE(ctrl.IndexSave());
  EXPECT_EQ(fs::file_size("pkg/pkg001.pkg"), splitBefore + stream.size());
  pack::PackCtrl reopened;
  ASSERT_TRUE(reopened.PackOpen());
  EXPECT_TRUE(reopened.DataTails().empty());
  const pack::PkgFileInfo* entry = reopened.FileFind(u"data\\big.bin");
  ASSERT_NE(entry, nullptr);
  std::string back(plain.size(), '\0');
  ASSERT_TRUE(reopened.FileRead(entry, reinterpret_cast<uint8_t*>(back.data()), entry->size));
  EXPECT_TRUE(back == plain);
}

TEST_F(PackStreamedEntryTest, AStreamNotFinishedLeavesThePackAsItWas) {
  const uint32_t size = static_cast<uint32_t>(plain.size());
  const uint32_t streamLength = static_cast<uint32_t>(stream.size());
  const struct {
    const char* name;
    std::function<bool(pack::PackCtrl&)> end;  // false: the finish was refused
  } cases[] = {
      {"abandoned",
       [](pack::PackCtrl& c) {
         c.EntryStreamAbandon();
         return false;
       }},
      {"the key is live",
       [&](pack::PackCtrl& c) {
         return c.EntryStreamFinish(size, Crc(plain), streamLength, u"data\\before.bin", 0);
       }},
      {"longer than written",
       [&](pack::PackCtrl& c) {
         return c.EntryStreamFinish(size, Crc(plain), streamLength + 1, u"data\\big.bin", 0);
       }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Stream(stream)) << c.name;
    EXPECT_FALSE(c.end(ctrl)) << c.name;
    EXPECT_EQ(fs::file_size("pkg/pkg001.pkg"), splitBefore) << c.name;
    EXPECT_EQ(ctrl.FileFind(u"data\\big.bin"), nullptr) << c.name;
    EXPECT_EQ(Read(ctrl.FileFind(u"data\\before.bin")), TextBytes(5000)) << c.name;
  }
  EXPECT_FALSE(ctrl.EntryStreamWrite(reinterpret_cast<const uint8_t*>("x"), 1));
  ASSERT_TRUE(Add("data\\after.bin", TextBytes(100)));
  EXPECT_EQ(Read(ctrl.FileFind(u"data\\after.bin")), TextBytes(100));
}

// A kill between the writes and the finish: what is on disk is a tail the next open cuts.
TEST_F(PackStreamedEntryTest, AKillBeforeTheFinishLeavesATailTheNextOpenCuts) {
  ASSERT_TRUE(Stream(stream));
  fs::create_directories("killed");
  fs::copy("pkg", "killed/pkg", fs::copy_options::recursive);
  const fs::path game = fs::current_path();
  fs::current_path(game / "killed");
  pack::PackCtrl pack;
  ASSERT_TRUE(pack.PackOpen());
  EXPECT_EQ(pack.DataTails().size(), 1u);
  pack.DataTailsCut();
  EXPECT_TRUE(pack.DataTails().empty());
  EXPECT_EQ(fs::file_size("pkg/pkg001.pkg"), splitBefore);
  EXPECT_EQ(pack.FileFind(u"data\\big.bin"), nullptr);
  fs::current_path(game);
  ctrl.EntryStreamAbandon();
}

}  // namespace
}  // namespace pack_test
