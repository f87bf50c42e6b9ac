// A save that dies or fails between writing the new index and renaming it over the old one
// must leave the old index whole and usable.
//
// The faults are injected by defining rename() in this test program: the platform layer's
// RenameFile calls it, and the definition here takes precedence over the C library's.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include "tests/pack/PackFixture.h"

namespace {

enum class RenameFault { kNone, kCrash, kFail };
std::atomic<RenameFault> g_renameFault{RenameFault::kNone};
constexpr int kCrashExitCode = 42;

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  switch (g_renameFault.load()) {
    case RenameFault::kCrash:
      _exit(kCrashExitCode);
    case RenameFault::kFail:
      errno = EIO;
      return -1;
    case RenameFault::kNone:
      break;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace pack_test {
namespace {

class IndexSaveFaultTest : public PackTest {
 protected:
  // A pack of three entries, the middle one removed: a save would rewrite the index.
  void SetUp() override {
    temp.Write("pkg/pkg.idx", HeaderBytes());
    ASSERT_TRUE(Open());
    for (const char* name : {"one", "two", "three"}) ASSERT_TRUE(Add(name, name));
    ASSERT_TRUE(ctrl.FileRemove(u"two", u".\\pkg"));
    ASSERT_TRUE(ctrl.RecordsFlush());
    before = File("pkg/pkg.idx");
    ASSERT_EQ(before.size(), 292u + 3 * 592);
  }
  void TearDown() override { g_renameFault = RenameFault::kNone; }

  // The old index loads with all three records, the removed one still marked.
  void ExpectOldIndex() {
    EXPECT_EQ(File("pkg/pkg.idx"), before);
    pack::PackCtrl reloaded;
    ASSERT_TRUE(reloaded.PackOpen());
    ASSERT_EQ(reloaded.Entries().Count(), 3);
    EXPECT_TRUE(reloaded.Entries()[1]->IsDeleted());
    EXPECT_NE(reloaded.FileFind(u"three"), nullptr);
  }

  std::string before;
};

TEST_F(IndexSaveFaultTest, CrashBeforeRenameKeepsOldIndex) {
  EXPECT_EXIT(
      {
        g_renameFault = RenameFault::kCrash;
        ctrl.IndexSave();
      },
      ::testing::ExitedWithCode(kCrashExitCode), "");
  ExpectOldIndex();
  // The new index was complete on disk when the process died; the next save replaces it.
  EXPECT_EQ(File("pkg/pkg.idx.new").size(), 292u + 2 * 592);
  ASSERT_TRUE(ctrl.IndexSave());
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 2 * 592);
  EXPECT_FALSE(temp.Exists("pkg/pkg.idx.new"));
}

TEST_F(IndexSaveFaultTest, FailedRenameKeepsOldIndexAndOffsets) {
  g_renameFault = RenameFault::kFail;
  EXPECT_FALSE(ctrl.IndexSave());
  g_renameFault = RenameFault::kNone;
  EXPECT_EQ(messages.back(), ".\\pkg\\pkg.idx");
  EXPECT_FALSE(temp.Exists("pkg/pkg.idx.new"));
  ExpectOldIndex();
  // The entries still describe the old file: a removal rewrites the right record.
  ASSERT_TRUE(ctrl.FileRemove(u"three", u".\\pkg"));
  ASSERT_TRUE(ctrl.RecordsFlush());
  EXPECT_EQ(Get32(File("pkg/pkg.idx"), 292 + 2 * 592), 0xFFFFFFFFu);
  EXPECT_EQ(File("pkg/pkg.idx").size(), before.size());
}

}  // namespace
}  // namespace pack_test
