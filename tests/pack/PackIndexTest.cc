// The index side: byte-exact files, loading, lookups and saving.
#include <filesystem>
#include <iterator>
#include <string>

#include "core/TextCodec.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using pack::PkgFileInfo;

// A pack built by hand loads field for field, reads back, and is written again unchanged.
TEST_F(PackTest, HandBuiltPackRoundTripsByteForByte) {
  HandPack hand;
  const std::string ini = TextBytes(70000);
  const std::string blob = RandomBytes(3000, 1);
  Record first = hand.Add("data\\db\\", "c_syssetup.ini", ini);
  hand.Add("", "readme.txt", blob);
  // A foreign record: other attributes, times and a reserved word that must be carried.
  Record odd = hand.Add("data\\", "odd.bin", "odd");
  hand.index.resize(hand.index.size() - 592);
  odd.attrib = 0x21;
  odd.timeCreate = -5;
  odd.timeAccess = 1;
  odd.timeWrite = 0x123456789;
  odd.reserved = 0xCAFE;
  hand.index += RecordBytes(odd);
  hand.Write(temp);

  ASSERT_TRUE(Open());
  ASSERT_EQ(ctrl.Entries().Count(), 3);
  const PkgFileInfo* e = ctrl.Entries()[0];
  EXPECT_EQ(e->seqNo, 0);
  EXPECT_EQ(e->dataOffset, 0u);
  EXPECT_EQ(e->recordOffset, 292u);
  EXPECT_EQ(e->storedSize, first.storedSize);
  EXPECT_EQ(e->crc, Crc(ini));
  EXPECT_EQ(e->size, 70000u);
  EXPECT_EQ(e->name, "c_syssetup.ini");
  EXPECT_EQ(e->dir, "data\\db\\");
  EXPECT_EQ(e->splitNo, 1);
  const PkgFileInfo* o = ctrl.Entries()[2];
  EXPECT_EQ(o->attrib, 0x21u);
  EXPECT_EQ(o->timeCreate, -5);
  EXPECT_EQ(o->timeWrite, 0x123456789);
  EXPECT_EQ(o->reserved, 0xCAFEu);
  EXPECT_EQ(Read(ctrl.FileFind(u"data\\db\\c_syssetup.ini")), ini);
  EXPECT_EQ(Read(ctrl.FileFind(u"readme.txt")), blob);
  ASSERT_EQ(ctrl.Splits().Count(), 1);
  EXPECT_EQ(ctrl.Splits()[0]->storedBytes, hand.splitList[0].storedBytes);

  std::filesystem::remove("pkg/pkg.pkg");
  ASSERT_TRUE(ctrl.IndexSave());
  EXPECT_EQ(File("pkg/pkg.idx"), hand.index);
  EXPECT_EQ(File("pkg/pkg.sp"), SplitListBytes(hand.splitList));
  EXPECT_EQ(File("pkg/pkg.pkg"), KeyBlockBytes());
  EXPECT_FALSE(temp.Exists("pkg/pkg.idx.new"));
}

// Adding to a pack whose index holds only the header gives exactly the expected files.
TEST_F(PackTest, AddToEmptyPackWritesExactFiles) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Add("Data/Hello.TXT", "hello"));
  ASSERT_TRUE(ctrl.RecordsFlush());

  const std::string stream = Compress("hello", 9);
  Record r;
  r.storedSize = static_cast<uint32_t>(stream.size());
  r.recordOffset = 292;
  r.crc = Crc("hello");
  r.timeCreate = r.timeAccess = r.timeWrite = 1700000000;
  r.size = 5;
  r.name = "hello.txt";
  r.dir = "data\\";
  EXPECT_EQ(File("pkg/pkg.idx"), HeaderBytes() + RecordBytes(r));
  EXPECT_EQ(File("pkg/pkg001.pkg"), stream);
  EXPECT_EQ(File("pkg/pkg.sp"), SplitListBytes({{1, r.storedSize, 0}}));
  EXPECT_EQ(File("pkg/pkg.pkg"), KeyBlockBytes());
}

TEST_F(PackTest, LoadsWhatIsThereAndIgnoresTheRest) {
  EXPECT_FALSE(Open());  // no index: an empty pack
  EXPECT_EQ(messages.back(), ".\\pkg\\pkg.idx");
  EXPECT_EQ(ctrl.Entries().Count(), 0);

  HandPack hand;
  hand.Add("a\\", "x.txt", "first");
  hand.Add("A\\", "X.TXT", "second");  // the same key: the later record wins
  Record gone = hand.Add("b\\", "y.txt", "gone");
  hand.index.resize(hand.index.size() - 592);
  gone.seqNo = -1;
  gone.recordOffset = 0;  // a damaged offset field must not send writes over the header
  hand.index += RecordBytes(gone);
  hand.index += std::string(591, 'x');  // a truncated last record
  hand.Write(temp);

  ASSERT_TRUE(Open());
  ASSERT_EQ(ctrl.Entries().Count(), 3);
  EXPECT_EQ(Read(ctrl.FileFind(u"a\\x.txt")), "second");
  const PkgFileInfo* deleted = ctrl.FileFind(u"b/y.txt");
  ASSERT_NE(deleted, nullptr);
  EXPECT_TRUE(deleted->IsDeleted());
  EXPECT_EQ(deleted->recordOffset, 292u + 2 * 592);

  ctrl.EntryRemove(u"b\\y.txt", ctrl.Entries()[2]);
  EXPECT_EQ(File("pkg/pkg.idx").substr(0, 292), HeaderBytes());
  ASSERT_TRUE(ctrl.IndexSave());  // the deleted record and the torn tail are dropped
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 2 * 592);
  EXPECT_EQ(ctrl.FileFind(u"b\\y.txt"), nullptr);
}

// A save is due only when it would change the index: after a change, or when the loaded file
// holds what a save drops or repairs.
TEST_F(PackTest, IndexChangedOnlyWhenASaveWouldChangeTheFile) {
  const struct {
    const char* name;
    int damage;  // 0 none, 1 a deleted record, 2 a torn tail, 3 a wrong offset field
    bool changed;
  } cases[] = {
      {"deleted record", 1, true},
      {"torn tail", 2, true},
      {"wrong offset field", 3, true},
      {"as saved", 0, false},  // last: the pack the rest of the test opens
  };
  for (const auto& c : cases) {
    HandPack hand;
    hand.Add("a\\", "x.txt", "first");
    Record second = hand.Add("b\\", "y.txt", "second");
    hand.index.resize(hand.index.size() - 592);
    if (c.damage == 1) second.seqNo = -1;
    if (c.damage == 3) second.recordOffset = 292;
    hand.index += RecordBytes(second);
    if (c.damage == 2) hand.index += std::string(100, 'x');
    hand.Write(temp);
    pack::PackCtrl loaded;
    loaded.PackOpen();
    EXPECT_EQ(loaded.IndexChanged(), c.changed) << c.name;
  }

  ASSERT_TRUE(Open());
  EXPECT_FALSE(ctrl.IndexChanged());
  ASSERT_TRUE(Add("c.txt", "added"));
  EXPECT_TRUE(ctrl.IndexChanged());
  ASSERT_TRUE(ctrl.IndexSave());
  EXPECT_FALSE(ctrl.IndexChanged());
  ASSERT_TRUE(ctrl.FileRemove(u"c.txt", u".\\pkg"));
  EXPECT_TRUE(ctrl.IndexChanged());
  ASSERT_TRUE(ctrl.IndexSave());
  EXPECT_FALSE(ctrl.IndexChanged());
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 2 * 592);
}

TEST_F(PackTest, LookupsIgnoreLetterCaseAndSeparators) {
  HandPack hand;
  hand.Add("data\\db\\", "c_syssetup.ini", "settings");
  hand.Write(temp);
  ASSERT_TRUE(Open());
  const PkgFileInfo* entry = ctrl.Entries()[0];
  const struct {
    const char16_t* path;
    bool found;
  } cases[] = {
      {u"data\\db\\c_syssetup.ini", true},        {u"Data/DB/C_SysSetup.ini", true},
      {u"\\data\\db\\.\\c_syssetup.ini", true},   {u".\\DATA\\db\\c_syssetup.INI", true},
      {u"data\\x\\..\\db\\c_syssetup.ini", true}, {u"data/db//c_syssetup.ini", false},
      {u"data\\c_syssetup.ini", false},           {u"c_syssetup.ini", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ctrl.FileFind(c.path), c.found ? entry : nullptr)
        << core::ToNarrow(std::u16string_view(c.path));
  }
}

// Keys are made without allocating for ASCII names; every other name must key as it always
// did: dir and name widened from UTF-8 (bytes that are not UTF-8 escaped), then normalised.
TEST_F(PackTest, EntryKeysAreTheWidenedNormalisedNames) {
  HandPack hand;
  const struct {
    const char* dir;
    const char* name;
  } names[] = {
      {"Data\\DB\\", "Items.BIN"},
      {"", "readme.txt"},
      {"data\\x\\..\\ui\\", "a.tga"},
      {"donn\xc3\xa9"
       "es\\",
       "\xc3\x89t\xc3\xa9.txt"},
      {"data\\", "bad\xff\xfe.bin"},
      {"data\\", "\xf0\x9f\x8e\xae.dds"},
  };
  for (const auto& n : names) hand.Add(n.dir, n.name, "x");
  hand.Write(temp);
  ASSERT_TRUE(Open());
  ASSERT_EQ(ctrl.Entries().Count(), static_cast<int32_t>(std::size(names)));
  for (const PkgFileInfo* entry : ctrl.Entries()) {
    core::Tinystr expected(core::ToWide(entry->dir) + core::ToWide(entry->name));
    expected.PathNormalize();
    EXPECT_EQ(pack::EntryKey(*entry).View(), expected.View()) << entry->dir << entry->name;
    EXPECT_EQ(ctrl.FileFind(expected.Text()), entry) << entry->dir << entry->name;
  }
}

// After removals a save compacts the index; the list then mirrors the file again, so the next
// append lands right after the last record instead of leaving a gap.
TEST_F(PackTest, SaveAfterRemovalsGivesConsecutiveOffsets) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(Add(name, name));
  ASSERT_TRUE(ctrl.FileRemove(u"B", u".\\pkg"));
  ASSERT_TRUE(ctrl.FileRemove(u"d", u".\\pkg"));
  EXPECT_TRUE(ctrl.FileFind(u"a") != nullptr && ctrl.FileFind(u"b") == nullptr);

  ASSERT_TRUE(ctrl.IndexSave());
  const std::string index = File("pkg/pkg.idx");
  ASSERT_EQ(index.size(), 292u + 3 * 592);
  const char* names[] = {"a", "c", "e"};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Get32(index, 292 + 592 * i + 8), 292 + 592 * i) << i;
    EXPECT_EQ(index.substr(292 + 592 * i + 60, 2), std::string(names[i]) + '\0') << i;
    EXPECT_EQ(ctrl.Entries()[i]->recordOffset, 292 + 592 * i) << i;
  }
  ASSERT_TRUE(Add("f", "f"));
  ASSERT_TRUE(ctrl.RecordsFlush());
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 4 * 592);
  pack::PackCtrl again;
  ASSERT_TRUE(again.PackOpen());
  ASSERT_EQ(again.Entries().Count(), 4);
  EXPECT_EQ(again.FileFind(u"f"), again.Entries()[3]);
  EXPECT_EQ(Read(ctrl.FileFind(u"f")), "f");
}

TEST_F(PackTest, OpenTrimsOnlyALogPastTheLimit) {
  for (const size_t size : {500000u, 500001u}) {
    temp.Write("pkg/pack.log", std::string(size, 'l'));
    Open();
    EXPECT_EQ(temp.Exists("pkg/pack.log"), size == 500000u) << size;
  }
}

}  // namespace
}  // namespace pack_test
