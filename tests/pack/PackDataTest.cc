// Adding files to the split files and reading them back, including records that lie.
#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "pack/codec/StreamCodec.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using pack::PkgFileInfo;

// The files cover no bytes, one byte, text that shrinks and noise that does not. Neither
// RecordsFlush nor IndexSave is called here, so the records must survive the reload at the end of
// the first pass without the test's help.
TEST_F(PackTest, AddedFilesReadBackBeforeAndAfterReload) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  const struct {
    const char* path;
    std::string bytes;
  } cases[] = {
      {"empty.txt", ""},
      {"Data/one.bin", "1"},
      {"data\\db\\text.ini", TextBytes(200000)},
      {"data/noise.bin", RandomBytes(100000, 3)},
  };
  for (const auto& c : cases) ASSERT_TRUE(Add(c.path, c.bytes)) << c.path;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      // Widening char by char is enough because these paths are plain ASCII.
      const std::u16string path(c.path, c.path + std::strlen(c.path));
      EXPECT_EQ(Read(ctrl.FileFind(path.c_str())), c.bytes) << c.path << " pass " << pass;
      // The junk start value exposes a call that returns true without storing a checksum. Zero
      // would not do, as the CRC-32C of the empty file is itself 0.
      uint32_t crc = 0x5A5A5A5A;
      EXPECT_TRUE(ctrl.FileCrcGet(path.c_str(), &crc));
      EXPECT_EQ(crc, Crc(c.bytes)) << c.path;
    }
    ASSERT_TRUE(ctrl.IndexLoad());
  }
  // "Data/one.bin" was added, so the record must hold the folder in lower case, with a backslash
  // and a trailing separator.
  EXPECT_EQ(ctrl.Entries()[1]->dir, "data\\");
  EXPECT_EQ(ctrl.Entries()[1]->name, "one.bin");
  uint32_t untouched = 7;
  EXPECT_FALSE(ctrl.FileCrcGet(u"missing", &untouched));
  EXPECT_EQ(untouched, 7u);
}

// New data goes to the first split below 10240000 stored bytes, whatever its real length.
TEST_F(PackTest, SplitIsChosenByItsStoredBytes) {
  const struct {
    uint32_t storedBytes;
    int32_t splitNo;
  } cases[] = {{10239999, 1}, {10240000, 2}};
  for (const auto& c : cases) {
    temp.Write("pkg/pkg.idx", HeaderBytes());
    // The list claims millions of stored bytes while pkg001.pkg holds the three bytes "old". The
    // choice of split must follow the list, but the offset must follow the file: 10239999 gives
    // split 1 at offset 3, 10240000 gives split 2 at offset 0.
    temp.Write("pkg/pkg.sp", SplitListBytes({{1, c.storedBytes, 0}}));
    temp.Write("pkg/pkg001.pkg", "old");
    // Offset 0 in split 2 is only right if no earlier file of that name is there to append to.
    std::filesystem::remove("pkg/pkg002.pkg");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Add("new.txt", "new"));
    const PkgFileInfo* entry = ctrl.FileFind(u"new.txt");
    EXPECT_EQ(entry->splitNo, c.splitNo) << c.storedBytes;
    EXPECT_EQ(entry->dataOffset, c.splitNo == 1 ? 3u : 0u) << c.storedBytes;
    EXPECT_EQ(Read(entry), "new");
    ASSERT_TRUE(ctrl.RecordsFlush());
    // The list takes 12 bytes for each split, so starting split 2 makes it 24.
    EXPECT_EQ(File("pkg/pkg.sp").size(), 12u * c.splitNo);
  }
}

// With real data: one incompressible file fills split 1 past the limit, so the next starts
// split 2; both read back after a reload.
TEST_F(PackTest, FullSplitStartsTheNext) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ctrl.SetFastCompression(true);
  static const std::string big = RandomBytes(10240000, 9);
  ASSERT_TRUE(Add("big.bin", big));
  ASSERT_TRUE(Add("small.txt", "small"));
  // Reloading makes the split checks below look at what reached the disk.
  ASSERT_TRUE(ctrl.IndexLoad());
  ASSERT_EQ(ctrl.Splits().Count(), 2);
  EXPECT_GT(ctrl.Splits()[0]->storedBytes, 10240000u);
  EXPECT_EQ(ctrl.FileFind(u"small.txt")->splitNo, 2);
  EXPECT_EQ(Read(ctrl.FileFind(u"big.bin")), big);
  EXPECT_EQ(Read(ctrl.FileFind(u"small.txt")), "small");
}

TEST_F(PackTest, AddingALiveKeyFailsAndChangesNothing) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Add("data/x.txt", "one"));
  const std::string index = File("pkg/pkg.idx");
  const std::string split = File("pkg/pkg001.pkg");
  // Differs from the first path only in letter case and separator, so it has the same key. The
  // message names just the folder part of it.
  EXPECT_FALSE(Add("DATA\\X.TXT", "two"));
  EXPECT_EQ(messages.back(), "data\\ is exist");
  EXPECT_EQ(File("pkg/pkg.idx"), index);
  EXPECT_EQ(File("pkg/pkg001.pkg"), split);
  EXPECT_EQ(ctrl.Entries().Count(), 1);
}

TEST_F(PackTest, RemoveThenAddKeepsOldBytesAndDropsOldRecordOnSave) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Add("data/x.txt", "old contents"));
  // Removal must leave the old stream in the split file, so this size is also the offset where the
  // new stream has to start.
  const size_t oldSplit = File("pkg/pkg001.pkg").size();
  ASSERT_TRUE(ctrl.FileRemove(u"data/x.txt", u".\\pkg"));
  EXPECT_EQ(ctrl.Splits()[0]->dirty, 1u);
  ASSERT_TRUE(Add("data/x.txt", "new contents"));

  ASSERT_TRUE(ctrl.RecordsFlush());
  // Before a save both records are in the index: the removed one keeps its place at 292, its first
  // field now -1, and the new one follows at 884.
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 2 * 592);
  EXPECT_EQ(Get32(File("pkg/pkg.idx"), 292), 0xFFFFFFFFu);
  EXPECT_EQ(ctrl.FileFind(u"data/x.txt")->dataOffset, oldSplit);
  // The stored byte count includes the dead stream, and the dirty mark set by the removal survives
  // the new add.
  EXPECT_EQ(File("pkg/pkg.sp"),
            SplitListBytes({{1, static_cast<uint32_t>(File("pkg/pkg001.pkg").size()), 1}}));
  EXPECT_EQ(Read(ctrl.FileFind(u"data/x.txt")), "new contents");

  // Saving drops the removed record, so the new one moves up from 884 to 292.
  ASSERT_TRUE(ctrl.IndexSave());
  ASSERT_TRUE(ctrl.IndexLoad());
  ASSERT_EQ(ctrl.Entries().Count(), 1);
  EXPECT_EQ(ctrl.Entries()[0]->recordOffset, 292u);
  EXPECT_EQ(Read(ctrl.FileFind(u"data/x.txt")), "new contents");
}

// Records from disk that do not fit their files: reading fails cleanly with a message,
// nothing large is allocated, the destination is untouched and a pack check removes them.
TEST_F(PackTest, RecordsThatDoNotFitTheirFilesAreUnreadable) {
  const std::string plain = TextBytes(5000);
  // Each case spoils one field of a sound record. The split holds just this stream, so one more
  // stored byte or an offset of 1 already runs past its end. With the offset 0xFFFFFFF0, a 32-bit
  // sum with any stored size of 16 or more would wrap to a small number and seem to fit.
  const struct {
    const char* name;
    std::function<void(Record&)> damage;
  } cases[] = {
      {"storedSize past the end", [](Record& r) { r.storedSize += 1; }},
      {"storedSize huge", [](Record& r) { r.storedSize = 0xFFFFFFFF; }},
      {"dataOffset past the end", [](Record& r) { r.dataOffset = 1; }},
      {"dataOffset huge", [](Record& r) { r.dataOffset = 0xFFFFFFF0; }},
      {"size huge", [](Record& r) { r.size = 0xFFFFFFFF; }},
      {"size beyond what the stream can hold", [](Record& r) { r.size = r.storedSize * 2065; }},
      {"splitNo 0", [](Record& r) { r.splitNo = 0; }},
      {"splitNo beyond the list", [](Record& r) { r.splitNo = 2; }},
      {"splitNo negative", [](Record& r) { r.splitNo = -7; }},
      {"splitNo huge", [](Record& r) { r.splitNo = INT_MAX; }},
  };
  for (const auto& c : cases) {
    HandPack hand;
    Record r = hand.Add("", "victim.txt", plain);
    c.damage(r);
    // Add has already put the sound record into the index, so the index is rebuilt with the
    // damaged one alone.
    hand.index = HeaderBytes() + RecordBytes(r);
    hand.Write(temp);
    messages.clear();
    ASSERT_TRUE(Open()) << c.name;
    const PkgFileInfo* entry = ctrl.FileFind(u"victim.txt");
    ASSERT_NE(entry, nullptr) << c.name;
    // The buffer is larger than the 5000 plain bytes, so where the size field is intact a small
    // destination cannot be the cause of the failure. The fill pattern shows up a partial write.
    std::string dest(8192, '\xAA');
    EXPECT_FALSE(ctrl.FileRead(entry, reinterpret_cast<uint8_t*>(dest.data()), 8192)) << c.name;
    EXPECT_EQ(dest, std::string(8192, '\xAA')) << c.name;
    uint32_t crc = 0;
    // The return value is left open; the call just must not deliver the checksum of the sound
    // contents.
    ctrl.FileCrcGet(u"victim.txt", &crc);
    EXPECT_NE(crc, Crc(plain)) << c.name;
    // A message is required only where the record names the split that exists. For the other split
    // numbers the test accepts silence.
    if (r.splitNo == 1) {
      EXPECT_FALSE(messages.empty()) << c.name;
    }
    ctrl.PackCheck();
    EXPECT_EQ(ctrl.Entries().Count(), 0) << c.name;
  }
}

TEST_F(PackTest, ReadIntoTooSmallDestinationFails) {
  HandPack hand;
  hand.Add("", "a.txt", "abcdef");
  hand.Write(temp);
  ASSERT_TRUE(Open());
  // One byte short of the six in the file.
  std::string dest(5, '\0');
  EXPECT_FALSE(ctrl.FileRead(ctrl.FileFind(u"a.txt"), reinterpret_cast<uint8_t*>(dest.data()), 5));
}

}  // namespace
}  // namespace pack_test
