/*
 * Compares the text of UpgradeErrorReport.txt with what the report writers should have put there.
 * The fixture gives each test its own working folder, so the relative file name reaches a fresh
 * file, and resets the banner state that the writers share between tests. The tests then cover
 * banners and line ends, the stop gate, a file that cannot be opened, concurrent writers and the
 * descriptor kept open between entries.
 */
#include "report/ErrorReport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FileContents.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// The one-digit month, day, minute and second show the zero padding in kBanner: 3 becomes 03 and 7
// becomes 07.
platform::CalendarTime MondayAfternoon() {
  return {.year = 2024, .month = 3, .day = 5, .hour = 14, .minute = 7, .second = 9, .weekday = 1};
}

const std::string kStars(65, '*');
const std::string kBanner =
    "\r\n\r\n\r\n" + kStars + "\r\n   Monday  ###  2024/03/05, ## 14:07:09\r\n" + kStars + "\r\n";

// Runs each test in a fresh working folder with both banners due and a fixed clock.
class ErrorReportTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "error-report-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; the pattern
    // then holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    SetLocalTimeSource(&MondayAfternoon);
    ResetBannersForTest();
  }

  void TearDown() override {
    SetLocalTimeSource(nullptr);
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static std::string Contents() { return testing_support::ReadFile("UpgradeErrorReport.txt"); }

  fs::path folder_;
  fs::path previous_;
};

TEST_F(ErrorReportTest, EachWriterOpensItsPartWithOneBanner) {
  WriteReport(u"Create Web Success!\n");
  std::string expected = kBanner + "Mesg:\t --\r\nCreate Web Success!\r\n";
  EXPECT_EQ(Contents(), expected);

  WriteReport(u"LauncherVer:%s", u"1.0.3");
  // WriteReport adds no line end of its own: this text has no newline, so the entry stays open and
  // the session banner's leading line breaks follow it directly.
  expected += "Mesg:\t --\r\nLauncherVer:1.0.3";
  EXPECT_EQ(Contents(), expected);

  WriteSessionReport(u"patch totle size = %ld\n", 1234L);
  // The session writer has its own banner and appends a line end to each entry, so a text already
  // ending in a newline leaves an empty line.
  expected += kBanner + "patch totle size = 1234\r\n\r\n";
  WriteSessionReport(u" %s Modify crc = 0x%08x:0x%08x", u"data\\a.dat", 0x1234u, 0xDEADBEEFu);
  expected += " data\\a.dat Modify crc = 0x00001234:0xdeadbeef\r\n";
  WriteReport(u"Send LaunchLog OK [%s]\n", "200");
  expected += "Mesg:\t --\r\nSend LaunchLog OK [200]\r\n";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(ErrorReportTest, TextIsWrittenAsUtf8WithCrLfLineEnds) {
  struct Case {
    const char16_t* text;
    std::string written;
  };
  // A lone newline gains a carriage return, while an existing pair and a lone carriage return stay
  // as they are. The writer's own line end comes last: the third text gives three CR LF pairs and
  // the writer a fourth.
  const Case cases[] = {
      {u"a\nb", "a\r\nb\r\n"},
      {u"a\r\nb", "a\r\nb\r\n"},
      {u"\n\nx\n", "\r\n\r\nx\r\n\r\n"},
      {u"cr\ronly", "cr\ronly\r\n"},
      {u"caf\u00e9 \u4e2d.dat", "caf\xC3\xA9 \xE4\xB8\xAD.dat\r\n"},
      {u"", "\r\n"},
      {u"100%", "100%\r\n"},  // an argument, not a pattern
  };
  std::string expected = kBanner;
  for (const Case& c : cases) {
    WriteSessionReport(u"%s", c.text);
    expected += c.written;
    ASSERT_EQ(Contents(), expected) << "text written: " << c.written;
  }

  const std::u16string longText(20000, u'x');  // longer than any one formatting attempt
  WriteSessionReport(u"%s", longText);
  expected += std::string(20000, 'x') + "\r\n";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(ErrorReportTest, StopRequestDropsEntriesButNotADueBanner) {
  core::SessionControl session;
  session.RequestStop();
  {
    const SessionStopGate gate(session);
    WriteReport(u"dropped\n");
    // The entry is dropped, but its banner is written and counts as used, which is why the third
    // write below adds nothing.
    EXPECT_EQ(Contents(), kBanner);
    WriteSessionReport(u"dropped too");
    WriteReport(u"dropped again\n");
    EXPECT_EQ(Contents(), kBanner + kBanner);
    WriteSessionReportWhileStopping(u"why it stopped");
    EXPECT_EQ(Contents(), kBanner + kBanner + "why it stopped\r\n");

    session.Clear();
    WriteReport(u"kept\n");
    EXPECT_EQ(Contents(), kBanner + kBanner + "why it stopped\r\nMesg:\t --\r\nkept\r\n");
    session.RequestStop();
  }
  // The gate is gone with its session: another session's stop is not this one's.
  WriteSessionReport(u"kept after the gate");
  EXPECT_EQ(Contents(), kBanner + kBanner + "why it stopped\r\nMesg:\t --\r\nkept\r\n" +
                            "kept after the gate\r\n");
}

TEST_F(ErrorReportTest, UnopenableFileLosesTheEntryAndKeepsTheBannerDue) {
  // A folder under the report's name makes opening it for writing fail.
  fs::create_directory("UpgradeErrorReport.txt");
  WriteReport(u"lost\n");
  WriteSessionReport(u"lost too");
  fs::remove("UpgradeErrorReport.txt");

  WriteReport(u"kept\n");
  EXPECT_EQ(Contents(), kBanner + "Mesg:\t --\r\nkept\r\n");
}

TEST_F(ErrorReportTest, EntriesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kEntries = 150;
  const std::string payload(300, 'p');
  std::set<std::string> expectedLines;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEntries; ++i) {
      // Even numbers go through WriteReport as R lines, odd ones through WriteSessionReport as S
      // lines, giving 4 * 150 = 600 distinct lines.
      expectedLines.insert((i % 2 == 0 ? "R " : "S ") + std::to_string(t) + " " +
                           std::to_string(i) + " " + payload);
    }
  }

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &payload] {
      for (int i = 0; i < kEntries; ++i) {
        if (i % 2 == 0) {
          WriteReport(u"R %d %d %s\n", t, i, payload);
        } else {
          WriteSessionReport(u"S %d %d %s", t, i, payload);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::string rest = Contents();
  int banners = 0;
  // Banners may stand anywhere between entries, so they are cut out first; one broken up by
  // another thread's text would not match, and the count would fall below 2.
  for (size_t at; (at = rest.find(kBanner)) != std::string::npos; ++banners) {
    rest.erase(at, kBanner.size());
  }
  EXPECT_EQ(banners, 2);

  std::set<std::string> seen;
  const std::string mesg = "Mesg:\t --\r\n";
  for (size_t pos = 0; pos < rest.size();) {
    // Only R lines carry the Mesg header. A header parted from its line shows up as a mismatch
    // between this flag and the line's first letter.
    const bool application = rest.compare(pos, mesg.size(), mesg) == 0;
    if (application) pos += mesg.size();
    const size_t end = rest.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "unterminated entry at " << pos;
    const std::string line = rest.substr(pos, end - pos);
    ASSERT_EQ(line[0] == 'R', application) << "entry out of place: " << line;
    ASSERT_TRUE(expectedLines.count(line)) << "broken entry: " << line;
    ASSERT_TRUE(seen.insert(line).second) << "entry written twice: " << line;
    pos = end + 2;
  }
  EXPECT_EQ(seen, expectedLines);
}

// The descriptors of this process open on the report of the working folder.
std::vector<std::string> ReportDescriptors() {
  std::vector<std::string> found;
  const fs::path report = fs::absolute("UpgradeErrorReport.txt");
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // Linux shows an open descriptor as a link to its file's path and adds a suffix once that file
    // is deleted, so a descriptor on a removed or replaced report is not counted.
    if (fs::read_symlink(fd.path(), ec) == report) found.push_back(fd.path().filename());
  }
  return found;
}

// The report stays open between entries, and an entry still reaches the file the path names
// after the report was removed or replaced meanwhile (as the trim and the start-up's cleanup
// do, or another launcher).
TEST_F(ErrorReportTest, OneDescriptorServesEntriesUntilThePathNamesAnotherFile) {
  WriteSessionReport(u"first");
  const std::vector<std::string> descriptors = ReportDescriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  WriteSessionReport(u"second");
  EXPECT_EQ(ReportDescriptors(), descriptors);
  EXPECT_EQ(Contents(), kBanner + "first\r\nsecond\r\n");

  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"removed", [] { fs::remove("UpgradeErrorReport.txt"); }},
      {"replaced",
       [] {
         std::ofstream("replacement") << "kept\r\n";
         fs::rename("replacement", "UpgradeErrorReport.txt");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    WriteSessionReport(u"after %s", c.name);
    const std::string before = std::string(c.name) == "replaced" ? "kept\r\n" : "";
    // No banner comes again: it is due once per writer, not once per file. After the removal the
    // new file holds just the entry; after the rename the entry follows the text already there.
    EXPECT_EQ(Contents(), before + "after " + c.name + "\r\n");
    EXPECT_EQ(ReportDescriptors().size(), 1u);
  }
}

}  // namespace
}  // namespace report
