// Stream bytes that no index record accounts for (a launcher killed between appending a stream
// and writing its record) are found and cut back; the recorded entries stay readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pack/PackCtrl.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class PackTailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(temp_.path());
    fs::create_directories("pkg");
  }
  void TearDown() override { fs::current_path(previous_); }

  testing_support::TempFolder temp_;
  fs::path previous_;
};

void Append(const fs::path& path, size_t bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes, '\x5a');
}

TEST_F(PackTailTest, TailsPastTheLastRecordAreCutBack) {
  const std::string data(5000, 'a');
  {
    pack::PackCtrl pack;
    pack.PackOpen();
    ASSERT_TRUE(pack.FileAdd(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             u"data\\a.bin", 0));
    ASSERT_TRUE(pack.IndexSave());
  }
  const uint64_t recorded = fs::file_size("pkg/pkg001.pkg");
  Append("pkg/pkg001.pkg", 7000);
  // A split the list never heard of: its whole contents are unaccounted for.
  Append("pkg/pkg002.pkg", 300);

  pack::PackCtrl pack;
  pack.PackOpen();
  const auto tails = pack.DataTails();
  ASSERT_EQ(tails.size(), 2u);
  EXPECT_EQ(tails[0].splitNo, 1);
  EXPECT_EQ(tails[0].recorded, recorded);
  EXPECT_EQ(tails[0].actual, recorded + 7000);
  EXPECT_EQ(tails[1].splitNo, 2);
  EXPECT_EQ(tails[1].recorded, 0u);

  EXPECT_EQ(pack.DataTailsCut().size(), 2u);
  EXPECT_EQ(fs::file_size("pkg/pkg001.pkg"), recorded);
  EXPECT_EQ(fs::file_size("pkg/pkg002.pkg"), 0u);
  EXPECT_TRUE(pack.DataTails().empty());
  std::string back(data.size(), '\0');
  EXPECT_TRUE(pack.FileRead(pack.FileFind(u"data\\a.bin"), reinterpret_cast<uint8_t*>(back.data()),
                            static_cast<uint32_t>(back.size())));
  EXPECT_EQ(back, data);
}

TEST_F(PackTailTest, APackThatAgreesWithItsIndexHasNoTail) {
  const std::string data(100, 'b');
  pack::PackCtrl pack;
  pack.PackOpen();
  ASSERT_TRUE(
      pack.FileAdd(reinterpret_cast<const uint8_t*>(data.data()), data.size(), u"x.bin", 0));
  ASSERT_TRUE(pack.IndexSave());
  ASSERT_TRUE(pack.FileRemove(u"x.bin", u".\\pkg"));
  // A removed entry's bytes are dead space the index still records until the next save.
  EXPECT_TRUE(pack.DataTails().empty());
}

}  // namespace
