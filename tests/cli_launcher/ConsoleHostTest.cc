// The console host's two forms: two lines per redraw on a terminal (one per bar, fitted to the
// width, a transfer's bytes), plain lines elsewhere (phases and files, the per-file check only
// when verbose), and names from the server with their control characters escaped in both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "patch/ConsoleHost.h"

namespace patch {
namespace {

using N = PatchNotification;

// What `host` wrote for the notifications `posts`, pumped once, then Finish().
std::string Shown(bool terminal, bool verbose, const std::vector<N>& posts) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return "";
  {
    ConsoleHost host(out, terminal, verbose);
    for (const N& n : posts) host.Post(n);
    host.Pump(std::chrono::milliseconds(100));
    host.Finish();
    host.Finish();
  }
  fclose(out);
  std::string shown(text, size);
  free(text);
  return shown;
}

TEST(ConsoleHostTest, TerminalDrawsOneLinePerBarCutToTheWidth) {
  const std::string shown =
      Shown(true, false,
            {N::Status(u"Checking file: a", kStatusGrey), N::Range(kFileBar, 200),
             N::Progress(kFileBar, 100), N::Range(kOverallBar, 4), N::Progress(kOverallBar, 9),
             N::Status(std::u16string(200, u'x'), kStatusBlack)});
  const std::string file = "[##########----------]  50%  ";
  const std::string overall = "[####################] 100%  4 / 4 files checked";
  // The stream is no terminal: the fallback width, less the column kept free.
  const size_t columns = ConsoleHost::kTerminalWidth - 1;
  EXPECT_EQ(shown, "\r\033[K" + file + std::string(columns - file.size(), 'x') + "\n\033[K" +
                       overall + "\n");
}

TEST(ConsoleHostTest, TransferShowsItsBytesAndEscapesTheName) {
  const std::string shown =
      Shown(true, false,
            {N::FileStarted(u"Download: a\x1b[2J.pak", 4096), N::Progress(kFileBar, 0),
             N::Range(kFileBar, 2048), N::Received(1024), N::Range(kOverallBar, 10),
             N::Progress(kOverallBar, 3)});
  EXPECT_NE(shown.find("[##########----------]  50%  1.0 KB / 2.0 KB  Download: a\\x1b[2J.pak\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("3 / 10 files checked"), std::string::npos) << shown;
}

// Once the update is planned the overall line is its bytes, whichever file the file bar shows:
// the file bar's bytes are one file's, the update's all files'.
TEST(ConsoleHostTest, PlannedUpdateShowsItsBytesAndFiles) {
  const std::string shown =
      Shown(true, false,
            {N::Range(kOverallBar, 10), N::Progress(kOverallBar, 10), N::UpdatePlanned(40960, 8),
             N::FileStarted(u"Download: b", 4096), N::Range(kFileBar, 4096), N::Received(1024),
             N::UpdateReceived(10240, 2)});
  EXPECT_NE(shown.find("\n\033[K[#####---------------]  25%  2 / 8 files  10.0 KB / 40.0 KB\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("1.0 KB / 4.0 KB  Download: b"), std::string::npos) << shown;
}

// A transfer with no length yet (none listed, nothing answered: libcurl's total 0) is never
// drawn as a full bar; once the answer gives its length, the bar follows it.
TEST(ConsoleHostTest, TransferWithoutALengthShowsNoFullBar) {
  const std::vector<N> silent = {N::FileStarted(u"Download:version.txt", 0),
                                 N::Progress(kFileBar, 0), N::Range(kFileBar, 0), N::Received(0)};
  const std::string waiting = Shown(true, false, silent);
  EXPECT_EQ(waiting.find("100%"), std::string::npos) << waiting;
  EXPECT_EQ(waiting.find("/ 0 B"), std::string::npos) << waiting;
  EXPECT_NE(waiting.find("[--------------------]    ?  0 B  Download:version.txt"),
            std::string::npos)
      << waiting;
  // Nor the wait after it failed.
  std::vector<N> failed = silent;
  failed.push_back(N::Status(u"Http no answer, Waiting to retry download: version.txt", 0));
  const std::string waitShown = Shown(true, false, failed);
  EXPECT_EQ(waitShown.find("100%"), std::string::npos) << waitShown;
  std::vector<N> answered = silent;
  answered.insert(answered.end(), {N::Range(kFileBar, 40), N::Received(10)});
  const std::string shown = Shown(true, false, answered);
  EXPECT_NE(shown.find("[#####---------------]  25%  10 B / 40 B  "), std::string::npos) << shown;
}

TEST(ConsoleHostTest, PlainLinesPerPhaseAndFile) {
  // Phases, notices and fetched files are lines; the per-file check and each file's bytes only
  // when verbose. A position that is no transfer's bytes (a pack check's) counts nothing.
  const std::vector<N> posts = {N::Phase(u"Start", kStatusGrey),
                                N::Phase(u"Checking", kStatusBlack),
                                N::FileChecked(u"Checking file: a"),
                                N::Status(u"Retry in 1 s", kStatusAlert),
                                N::RetryWait(u"Http can't connect, Waiting: b ... |"),
                                N::FileStarted(u"Download: a\r\x07", 5000),
                                N::Range(kFileBar, 3000),
                                N::Progress(kFileBar, 2000),
                                N::Received(3000),
                                N::Status(u"Complete", kStatusBlack)};
  struct Row {
    bool verbose;
    std::string expected;
  } rows[] = {
      {false,
       "Start\nChecking\nRetry in 1 s\nHttp can't connect, Waiting: b ...\nDownload: "
       "a\\x0d\\x07\nComplete\n"},
      {true,
       "Start\nChecking\nChecking file: a\nRetry in 1 s\nHttp can't connect, Waiting: b "
       "...\nDownload: a\\x0d\\x07\n  2.9 KB\nComplete\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Shown(false, row.verbose, posts), row.expected) << "verbose " << row.verbose;
  }
}

// A message printed while the two lines are on a terminal clears them first and has its own
// line; the lines come back below it at the next redraw.
TEST(ConsoleHostTest, MessageClearsTheLinesAndTheyComeBackBelowIt) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    ConsoleHost host(out, true, false);
    host.Post(N::FileStarted(u"Download: a", 10));
    host.Pump(std::chrono::milliseconds(0));
    host.PrintLine(out, "Launcher: a cause");
    // Past the redraw interval, so the next Pump draws.
    host.Pump(ConsoleHost::kRedrawInterval * 2);
    host.Finish();
  }
  fclose(out);
  const std::string shown(text, size);
  free(text);
  const std::string cleared = "\r\033[K\033[1A\033[KLauncher: a cause\n";
  const size_t message = shown.find(cleared);
  ASSERT_NE(message, std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("Download: a", message), shown.find("Download: a")) << shown;
  EXPECT_NE(shown.find("\r\033[K[", message + cleared.size()), std::string::npos)
      << "the lines are not drawn again: " << shown;
}

TEST(ConsoleHostTest, ByteTextUnits) {
  const std::pair<uint64_t, const char*> rows[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {3565158, "3.4 MB"}, {5ull << 40, "5.0 TB"}};
  for (const auto& [bytes, text] : rows) EXPECT_EQ(ByteText(bytes), text) << bytes;
}

// A console run ends when its session does: Pump's wait ends at a post from another thread and
// at the session's end (the worker clears kSessionRunning), not when the wait runs out; once the
// session has ended Pump no longer waits. The hour-long waits would hang the test if it failed.
TEST(ConsoleHostTest, PumpWakesForAPostAndForTheSessionsEnd) {
  FILE* out = std::fopen("/dev/null", "w");
  ASSERT_NE(out, nullptr);
  {
    ConsoleHost host(out, false, false);
    host.SetWindowFlag(PatchWindowFlag::kSessionRunning, true);
    std::thread poster([&host] { host.Post(N::Status(u"a", kStatusBlack)); });
    EXPECT_EQ(host.Pump(std::chrono::hours(1)), 1u);
    poster.join();
    std::thread ender([&host] { host.SetWindowFlag(PatchWindowFlag::kSessionRunning, false); });
    EXPECT_EQ(host.Pump(std::chrono::hours(1)), 0u);
    ender.join();
    EXPECT_EQ(host.Pump(std::chrono::hours(1)), 0u);
    host.Finish();
  }
  std::fclose(out);
}

}  // namespace
}  // namespace patch
