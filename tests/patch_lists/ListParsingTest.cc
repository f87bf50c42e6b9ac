// List lines, list files, the line reader, the safe-path rule and LoadFail.log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CStringTable.h"
#include "core/TextCodec.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/InstalledStateLoad.h"
#include "patch/ListLine.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "patch/VersionLine.h"
#include "report/ErrorReport.h"
#include "tests/patch_lists/ZoneFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/RecordingPatchHost.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

using testing_support::TempFolder;

// Holds one expected list entry. The name is an owned copy, so a value stays usable after the map
// or wide string it came from is gone, and the defaulted comparison covers all four fields.
struct Entry {
  std::u16string name;
  int64_t time;
  int32_t size;
  uint32_t crc;
  bool operator==(const Entry&) const = default;
};

// gtest finds this operator when a comparison fails, so a mismatch prints readable fields instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << core::ToNarrow(e.name) << " time " << e.time << " size " << e.size << " crc "
             << e.crc;
}

// Copies the entries in the order the map hands them out, so comparing the result with a vector
// checks the places of entries as well as their values.
std::vector<Entry> EntriesOf(const FileListMap& map) {
  std::vector<Entry> entries;
  for (const FILELIST* e : map.Entries()) {
    entries.push_back({std::u16string(e->name.View()), e->time, e->size, e->crc});
  }
  return entries;
}

// The relative name means the report is looked for in the current working folder.
std::string ReadReport() {
  return testing_support::ReadFile("UpgradeErrorReport.txt");
}

using ListLineTest = patch_lists::ZoneFixture;

TEST_F(ListLineTest, ReadsEachField) {
  struct Case {
    const char16_t* line;
    bool isEntry;
    Entry expected;
  };
  // The expected times need the fixture's zone, one hour ahead of UTC in winter and two in summer.
  // Midnight on 2024-07-01 is therefore 22:00 UTC the day before, 1719784800. In "a:2024:1:0"
  // month 0 gives December 2023 and day 0 steps back again to 30 November, whose local midnight is
  // 1701298800. Numbers too large for their field stop at its limit: 99999999999 reads as
  // 2147483647 and 4294967296 as 0xFFFFFFFF.
  const Case cases[] = {
      // Local 03:04:05 in winter is 02:04:05 UTC.
      {u"data\\a.txt:20240102030405:12:345", true, {u"data\\a.txt", 1704161045, 12, 345}},
      // A quoted part keeps its ":" and its quotes.
      {u"\"x:y\".txt:20240102030405:1:0x1F", true, {u"\"x:y\".txt", 1704161045, 1, 31}},
      // Eight digits: midnight, here in summer time (UTC+2); a leading 0 reads octal.
      {u"a:20240701:1:017", true, {u"a", 1719784800, 1, 15}},
      // Month 0 is December of the year before, day 0 the last day of the month before.
      {u"a:2024:1:0", true, {u"a", 1701298800, 1, 0}},
      // Too short for a year, or before 1970 in local time: -1.
      {u"a:20:1:2", true, {u"a", -1, 1, 2}},
      {u"a::1:2", true, {u"a", -1, 1, 2}},
      {u"a:19700101000000:1:2", true, {u"a", -1, 1, 2}},
      // Numbers: signs, overflow, text after the digits.
      {u"a:20240102030405:-5:4294967296", true, {u"a", 1704161045, -5, 0xFFFFFFFFu}},
      {u"a:20240102030405:99999999999:-1", true, {u"a", 1704161045, 2147483647, 0xFFFFFFFFu}},
      {u"a:20240102030405: 7kb:12l", true, {u"a", 1704161045, 7, 12}},
      // Not four fields.
      {u"a:20240102030405:1", false, {}},
      {u"a:20240102030405:1:2:3", false, {}},
      {u"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::ToNarrow(c.line));
    const std::optional<ListLineFields> fields = ParseListLine(c.line);
    // An ASSERT, because the fields are read below: a row that wrongly gives no entry ends the
    // test here instead of reading an empty optional.
    ASSERT_EQ(fields.has_value(), c.isEntry);
    if (!fields) continue;
    EXPECT_EQ((Entry{std::u16string(fields->name), fields->time, fields->size, fields->crc}),
              c.expected);
  }
}

TEST_F(ListLineTest, WrittenLinesReadBackToTheirValues) {
  // The three values cover winter time, summer time and the change between them. 1711846800 is
  // 01:00 UTC on 2024-03-31, when local clocks jump from 02:00 to 03:00, so the written time must
  // use the new offset to read back unchanged.
  const int64_t times[] = {1704161045, 1719784800, 1711846800 /* the hour of the change */};
  for (int64_t time : times) {
    SCOPED_TRACE(time);
    const std::string line = FormatListLine("Data\\DB\\x y#.bin", time, 2147483647, 0xFFFFFFFFu);
    // Converting inside the ParseListLine call instead would destroy the string at the end of that
    // statement, and the name would dangle in the comparison.
    const std::u16string wide = core::ToWide(line);  // the name views it
    const std::optional<ListLineFields> fields = ParseListLine(wide);
    ASSERT_TRUE(fields);
    EXPECT_EQ((Entry{std::u16string(fields->name), fields->time, fields->size, fields->crc}),
              (Entry{u"Data\\DB\\x y#.bin", time, 2147483647, 0xFFFFFFFFu}));
  }
  // Pins the written form itself, which a round trip alone can't: 02:04:05 UTC is written as local
  // 03:04:05 in fourteen digits, and zero size and CRC are written as "0".
  EXPECT_EQ(FormatListLine("a", 1704161045, 0, 0), "a:20240102030405:0:0");
}

TEST(TextLineReaderTest, LinesLoseTheirTerminatorAndLongLinesComeInPieces) {
  struct Case {
    std::string text;
    size_t piece;
    std::vector<std::string> lines;
  };
  // Only one "\r" directly before "\n" belongs to the terminator, so "a\r\r\n" gives "a\r" and a
  // lone "\r" inside a line stays. With a limit of 4, "abcdef" comes as "abcd" and "ef", while
  // "abcd\r\n" fills the limit exactly and must not leave an empty piece behind. Empty text gives
  // no line, unlike a bare "\n", which gives an empty one.
  const Case cases[] = {
      {"a\r\nb\nc", 10, {"a", "b", "c"}},      {"a\r\n", 10, {"a"}},
      {"a\r\r\nb\rc\n", 10, {"a\r", "b\rc"}},  {"\n\r\n\n", 10, {"", "", ""}},
      {"abcdef\r\ng", 4, {"abcd", "ef", "g"}}, {"abcd\r\nefgh", 4, {"abcd", "efgh"}},
      {"abcde\r\n", 4, {"abcd", "e"}},         {"", 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextLineReader reader(c.text, c.piece);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(&line)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines);
  }
}

class ListFileTest : public patch_lists::ZoneFixture {
 protected:
  void SetUp() override { report::ResetBannersForTest(); }
  TempFolder folder_;
  // gtest builds a new fixture for each test, so the map starts empty; a test that parses several
  // lists into it sees them layered.
  FileListMap map_;
};

TEST_F(ListFileTest, RepeatedKeysKeepTheirPlaceAndTakeTheNewValues) {
  // "./data/a.TXT" has the same path key as "Data\A.txt", so it takes over the first place with
  // its own spelling, time, size and CRC instead of adding a fourth entry. The prose line and the
  // blank line add nothing.
  folder_.Write("main.txt",
                "Data\\A.txt:20240102030405:1:1\r\n"
                "b.txt:20240102030405:2:2\r\n"
                "not a list line\r\n"
                "\r\n"
                "./data/a.TXT:20240701:3:3\r\n"
                "c.txt:20240102030405:4:4");  // the last line has no terminator
  folder_.Write("translate.txt",
                "B.TXT:20240701:5:5\n"
                "ui\\t.txt:20240701:6:6\n");
  // The order matters: the list parsed later wins. "B.TXT" from the second file replaces "b.txt"
  // in second place, and the new "ui\t.txt" goes to the end.
  ASSERT_TRUE(ParseFileList(map_, u"main.txt"));
  ASSERT_TRUE(ParseFileList(map_, u"translate.txt"));
  EXPECT_EQ(EntriesOf(map_), (std::vector<Entry>{{u"./data/a.TXT", 1719784800, 3, 3},
                                                 {u"B.TXT", 1719784800, 5, 5},
                                                 {u"c.txt", 1704161045, 4, 4},
                                                 {u"ui\\t.txt", 1719784800, 6, 6}}));
  // The lookup uses yet another spelling, so it passes only if Find compares path keys rather than
  // the names as written. The ASSERT guards the dereference on the next line.
  ASSERT_NE(map_.Find(u"DATA/a.txt"), nullptr);
  EXPECT_EQ(map_.Find(u"DATA/a.txt")->crc, 3u);
  EXPECT_EQ(map_.Find(u"d.txt"), nullptr);
  EXPECT_FALSE(ParseFileList(map_, u"missing.txt"));
}

TEST_F(ListFileTest, LinesLongerThan259BytesArePiecesOfTheirOwn) {
  // The tail is 19 bytes, so the exact name has 240 characters and the long one 241. The long
  // line's first 259 bytes end in ":1:", which is still four fields, the last one empty and read
  // as 0.
  const std::string tail = ":20240102030405:1:1";
  const std::string exact = std::string(259 - tail.size(), 'e') + tail;  // one whole line
  const std::string longName = std::string(260 - tail.size(), 'p');
  folder_.Write("list.txt", exact + "\r\n" +
                                // 260 bytes: the first piece ends before the CRC's digit
                                // (an entry with CRC 0), the second piece, "1", is none.
                                longName + tail + "\r\n" +
                                // A full line of 259 bytes followed by a second line.
                                exact + "b.txt:20240102030405:2:2\r\n");
  ASSERT_TRUE(ParseFileList(map_, u"list.txt"));
  const std::u16string exactName(259 - tail.size(), u'e');
  const std::u16string pieceName(260 - tail.size(), u'p');
  // The exact line occurs twice in the file but once here, since its second occurrence has the
  // same key and values. The "b.txt" text joined to it starts a new piece and so becomes an entry
  // of its own.
  EXPECT_EQ(EntriesOf(map_), (std::vector<Entry>{{exactName, 1704161045, 1, 1},
                                                 {pieceName, 1704161045, 1, 0},
                                                 {u"b.txt", 1704161045, 2, 2}}));
}

TEST_F(ListFileTest, NamesThatLeaveTheGameFolderAreRefusedAndReported) {
  folder_.Write("list.txt",
                "..\\launcher.exe:20240102030405:1:1\r\n"
                "data/../../x.dll:20240102030405:1:1\r\n"
                "C:\\Windows\\x.dll:20240102030405:1:1\r\n"  // five fields: no entry at all
                "/etc/passwd:20240102030405:1:1\r\n"
                "data\\..\\ok.txt:20240102030405:2:2\r\n");
  // Refused names do not make the parse fail; the list still counts as read and its other entries
  // are kept.
  ASSERT_TRUE(ParseFileList(map_, u"list.txt"));
  // The accepted name keeps its ".." step as written: the rule checks where a path leads and does
  // not rewrite it.
  EXPECT_EQ(EntriesOf(map_), (std::vector<Entry>{{u"data\\..\\ok.txt", 1704161045, 2, 2}}));
  const std::string report = ReadReport();
  for (const char* name : {"..\\launcher.exe", "data/../../x.dll", "/etc/passwd"}) {
    // Searching with the line end included makes sure the name is reported whole and exactly as
    // the list spelt it.
    EXPECT_NE(report.find(std::string("Unsafe file name in list refused: ") + name + "\r\n"),
              std::string::npos)
        << name << "\n"
        << report;
  }
  EXPECT_EQ(report.find("ok.txt"), std::string::npos);
}

TEST_F(ListFileTest, OldListsReloadIntoTheInstalledState) {
  testing_support::RecordingPatchHost host;
  app::CStringTable strings;
  // This list is global, so it is emptied here and again at the end, keeping entries from passing
  // between this test and others.
  g_OldFileList.Clear();
  EXPECT_FALSE(
      InstalledStateLoad(host, strings).Found());  // no "_old" lists: the session checks the pack
  // A translate list alone does not count as an installed state; the main list is needed for Found
  // to be true.
  folder_.Write("GameDataTranslateFileList_old.txt", "ui\\t.txt:20240701:6:6\r\n");
  EXPECT_FALSE(InstalledStateLoad(host, strings).Found());
  folder_.Write("GameDataFileList_old.txt",
                "UI/T.txt:20240102030405:1:1\r\nb.txt:20240102030405:2:2\r\n");
  EXPECT_TRUE(InstalledStateLoad(host, strings).Found());
  // Read in the session's order: the main list, then the translate list over it.
  EXPECT_EQ(EntriesOf(g_OldFileList),
            (std::vector<Entry>{{u"ui\\t.txt", 1719784800, 6, 6}, {u"b.txt", 1704161045, 2, 2}}));
  const PatchNotification reload =
      PatchNotification::Phase(u"Reloading file list...", kStatusAlert);
  // The three loads above, including the two that found no installed state, must together leave
  // exactly six notices, all with the same text and status.
  EXPECT_EQ(host.Notifications(), std::vector<PatchNotification>(6, reload));
  g_OldFileList.Clear();
}

TEST(SafeGamePathTest, RefusesPathsThatLeaveTheGameFolder) {
  struct Case {
    const char16_t* path;
    bool safe;
  };
  // A path is refused as soon as it climbs above its start, even if it comes back down:
  // "a\..\..\b" goes to depth 1, 0, then -1. "a\b\..\..\c" never drops below 0 and passes. Blanks,
  // extra dots or a tab do not hide a step up, as "... \a" and ".<tab>.\a" show, yet "..a" and
  // "b.." are ordinary names. A colon counts as a drive only in the first component.
  const Case cases[] = {
      {u"data\\db\\items.bin", true},
      {u"data/ui/x.tga", true},
      {u"a\\..\\b", true},
      {u"a\\b\\..\\..\\c", true},
      {u".\\a", true},
      {u"a\\.\\.\\b", true},
      {u"a\\\\b", true},
      {u"\"x:y\".txt", false},  // a drive, though quoted
      {u"data\\c:x", true},
      {u"..a\\b..", true},
      {u"", false},
      {u"..", false},
      {u"..\\a", false},
      {u"../a", false},
      {u"a\\..\\..\\b", false},
      {u"a/b/../../../c", false},
      {u"a\\..\\b\\..\\..", false},
      {u".\\..\\a", false},
      {u"... \\a", false},
      {u"a\\. .\\..\\..", false},
      {u".\t.\\a", false},
      {u"\\a", false},
      {u"/a", false},
      {u"\\\\server\\share\\a", false},
      {u"\\\\?\\C:\\a", false},
      {u"C:a", false},
      {u"c:\\a", false},
      {u"C:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeGamePath(c.path), c.safe) << core::ToNarrow(c.path);
  }
}

TEST(ForcedListTest, LoadFailLinesBecomePathKeys) {
  TempFolder folder;
  core::TinyMap<void*> forced;
  // A missing log is a normal case and leaves the map empty.
  LoadForcedList(forced);  // no LoadFail.log: nothing
  EXPECT_EQ(forced.Find(u""), nullptr);
  folder.Write("LoadFail.log",
               "# files the client could not load\r\n"
               "Data/DB/Items.bin\r\n"
               "\r\n"
               "\n"
               ".\\UI\\Main.TGA\r\n"
               "#data\\skipped.txt\n"
               "sound\\a.wav");
  LoadForcedList(forced);
  for (const char16_t* name : {u"data\\DB/items.BIN", u"ui/main.tga", u"Sound/A.wav"}) {
    // This map is searched with the key exactly as given, so each name is normalised first, as the
    // loader does with the lines it stores.
    core::Tinystr key(name);
    key.PathNormalize();
    EXPECT_NE(forced.Find(key.Text()), nullptr) << core::ToNarrow(name);
  }
  // The "#" line must be stored neither with nor without its mark, and the blank lines, whether
  // ended by "\r\n" or "\n", must leave no "" or "\r" key.
  for (const char16_t* key : {u"data\\skipped.txt", u"#data\\skipped.txt", u"", u"\r"}) {
    EXPECT_EQ(forced.Find(key), nullptr) << core::ToNarrow(key);
  }
}

// What the server sends where a list belongs: entries it may not hold are refused by cause,
// and text that is no list (a page, prose) is told apart from an empty list.
TEST_F(ListFileTest, ListTextThatIsNoListOrHoldsRefusedEntriesIsNamed) {
  struct Case {
    const char* what;
    std::string text;
    bool isList;
    int entries;
    std::vector<std::string> refused;  // CauseText of each refusal
  };
  // An empty list and blank lines are still a list, one with no entries. The second page has a
  // line with four fields, which must not become an entry because the text as a whole is a page.
  // In the last row 5000000000 exceeds 2147483647, so that entry is refused and not kept with a
  // size cut to the limit.
  const Case cases[] = {
      {"a list", "a.bin:20240102030405:1:1\r\n", true, 1, {}},
      {"an empty list", "", true, 0, {}},
      {"blank lines only", "\r\n  \r\n", true, 0, {}},
      {"a page", "<html><body>Sign in</body></html>\r\n", false, 0, {}},
      {"a page whose text splits in four",
       "<!DOCTYPE html>\n<p>a.bin:20240102030405:1:1</p>\n",
       false,
       0,
       {}},
      {"prose", "Please sign in\r\nto use this network\r\n", false, 0, {}},
      {"a name leaving the game folder and a size beyond 4 GiB",
       "..\\x.bin:20240102030405:1:1\r\nbig.bin:20240102030405:5000000000:1\r\n"
       "ok.bin:20240102030405:2:2\r\n",
       true,
       1,
       {"..\\x.bin: a name that would leave the game folder: the list may not install it",
        "big.bin: its listed size is no byte count of 0 to 2147483647"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new map and refusal vector for each row keep the counts independent of the rows before.
    FileListMap map;
    std::vector<Cause> refused;
    EXPECT_EQ(ParseFileListText(map, c.text, &refused), c.isList);
    EXPECT_EQ(map.Count(), c.entries);
    std::vector<std::string> texts;
    for (const Cause& cause : refused) {
      EXPECT_EQ(cause.kind, CauseKind::kBadData);
      texts.push_back(CauseText(cause));
    }
    // The whole vectors are compared, so refusals must come in list order with none missing or
    // extra.
    EXPECT_EQ(texts, c.refused);
  }
}

TEST(VersionLineTest, OnlyAnAddressPathIsAVersionLine) {
  struct Case {
    std::string line;
    const char* problem;  // empty: a version line
  };
  const Case cases[] = {
      {"/CompressionGameData/20240102030405", ""},
      {"CompressionGameData", ""},
      {"/1.0.0.1", ""},
      {"<html><body>Sign in</body></html>", "an HTML page instead of the version line"},
      {"  <HTML>", "an HTML page instead of the version line"},
      {"", "no version line: it is empty"},
      {"/", "no version line: it names no folder"},
      {"/a b", "no version line: it holds the character 0x20"},
      {"/a\x1b[2J", "no version line: it holds the character 0x1b"},
      {"/a?b", "no version line: it holds the character '?'"},
      {"/a\\b", "no version line: it holds the character '\\'"},
      {"/a/../b", "no version line: it holds a \"..\" step"},
      {"./a", "no version line: it holds a \".\" step"},
      {std::string(kMaxVersionLine, 'a'), ""},
      {std::string(kMaxVersionLine + 1, 'a'), "no version line: it is longer than 255 bytes"},
  };
  for (const Case& c : cases) {
    // The full message is compared, so each bad line must be refused for its own reason and not
    // merely refused.
    EXPECT_EQ(VersionLineProblem(c.line), c.problem) << c.line;
  }
}

}  // namespace
}  // namespace patch
