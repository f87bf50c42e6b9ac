// The error report under a runaway: identical entries in a row are counted instead of written
// again (the count also when the process ends), and a report past its cap keeps only its newest
// part, from a line start on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ProcessRestart.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Report state is process-wide and the file is looked for in the temporary folder, so the fixture
// sets the working folder, resets that state, and keeps the text written so far in start_ as the
// prefix of later comparisons.
class ReportGrowthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(temp_.path());
    report::ResetBannersForTest();
    report::WriteSessionReport(u"start");  // the banner
    start_ = Contents();
  }
  void TearDown() override { fs::current_path(previous_); }

  std::string Contents() const {
    return testing_support::ReadFile(temp_.path() / "UpgradeErrorReport.txt");
  }

  testing_support::TempFolder temp_;
  fs::path previous_;
  std::string start_;
};

TEST_F(ReportGrowthTest, IdenticalEntriesInARowAreCounted) {
  // The first entry is written and the other 999 are only counted; the count line comes out when a
  // different entry arrives.
  for (int i = 0; i < 1000; ++i) report::WriteSessionReport(u"Http can't connect[%d]", 7);
  report::WriteSessionReport(u"other");
  report::WriteSessionReport(u"other");
  report::WriteSessionReport(u"last");
  EXPECT_EQ(Contents(), start_ +
                            "Http can't connect[7]\r\n"
                            "(the entry above repeated 999 more times)\r\n"
                            "other\r\n"
                            "(the entry above repeated 1 more times)\r\n"
                            "last\r\n");
}

// At the end through the static destructors, and at the launcher's quick end without them.
TEST_F(ReportGrowthTest, TheCountIsWrittenWhenTheProcessEnds) {
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "EndProcess" : "exit");
    // The second pass needs a new file and reset state, or its "start" would follow the first
    // pass's entries.
    fs::remove(temp_.path() / "UpgradeErrorReport.txt");
    report::ResetBannersForTest();
    report::WriteSessionReport(u"start");
    start_ = Contents();
    // The child inherits the report state and working folder, writes "again" once and counts two
    // repeats, which only its end can bring out.
    const pid_t child = fork();
    if (child == 0) {
      for (int i = 0; i < 3; ++i) report::WriteSessionReport(u"again");
      if (quick) platform::EndProcess(0);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Contents(), start_ + "again\r\n(the entry above repeated 2 more times)\r\n");
  }
}

TEST_F(ReportGrowthTest, AReportPastItsCapKeepsItsNewestPart) {
  const std::string filler(1000, 'f');
  int last = 0;
  // An entry takes a little over 1000 bytes, so 1100 is a safe upper estimate. The loop stops less
  // than 1100 bytes below the cap, and the two entries after it are sure to pass it.
  for (; fs::file_size(temp_.path() / "UpgradeErrorReport.txt") + 1100 <= report::kMaxReportBytes;
       ++last) {
    report::WriteSessionReport(u"entry %d %s", last, filler);
  }
  report::WriteSessionReport(u"entry %d %s", last, filler);
  report::WriteSessionReport(u"entry %d %s", last + 1, filler);
  const std::string text = Contents();
  // Up to two entries of less than 1100 bytes may follow the trim; the lower bound allows for one
  // partial line dropped to reach a line start.
  EXPECT_LE(text.size(), report::kTrimmedReportBytes + 2200);
  EXPECT_GE(text.size(), report::kTrimmedReportBytes - 1100);
  EXPECT_EQ(text.rfind("(older entries dropped)\r\nentry ", 0), 0u) << text.substr(0, 80);
  const std::string dropped = "(older entries dropped)\r\n";
  // Without a closing line end, npos + 2 wraps to 1, where the comparison fails and ends the loop.
  for (size_t at = dropped.size(); at < text.size(); at = text.find("\r\n", at) + 2) {
    ASSERT_EQ(text.compare(at, 6, "entry "), 0) << "a cut line at " << at;
  }
  const std::string end = "entry " + std::to_string(last + 1) + " " + filler + "\r\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

}  // namespace
