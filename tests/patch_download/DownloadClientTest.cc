// Transfers against a real nginx and a real FTP server on 127.0.0.1, both serving one tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "patch/CDownloadClient.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LetterPattern.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RecordingPatchHost.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

namespace fs = std::filesystem;
using testing_support::Count;
using testing_support::FtpServer;
using testing_support::HttpServer;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::RecordingPatchHost;
using testing_support::TempFolder;
using testing_support::WriteFile;
using N = PatchNotification;

const std::string kSmall = Pattern(1000, 1);
const std::string kBig = Pattern(300000, 2);
// Begins with "<!", the mark by which the client takes a fetched file for an HTML page and rejects
// it.
const std::string kMarkup = "<!-- not a package -->\n";

// The "<Ftp|Http> retry(n)" lines of the report, in order.
std::vector<std::string> RetryLines(const std::string& report) {
  std::vector<std::string> lines;
  // The iterators keep a pointer to the regex, so it has to be a named object that outlives the
  // loop.
  const std::regex retry(R"((Ftp|Http) retry\(\d+\))");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), retry);
       it != std::sregex_iterator(); ++it) {
    lines.push_back(it->str());
  }
  return lines;
}

// Builds the lines RetryLines should find. Both ends count: ("Ftp", 0, 2) gives three lines,
// retry(0) to retry(2).
std::vector<std::string> RetrySequence(const char* transport, int from, int to) {
  std::vector<std::string> lines;
  for (int r = from; r <= to; ++r)
    lines.push_back(transport + (" retry(" + std::to_string(r) + ")"));
  return lines;
}

// One client with its own stop flag, host and settings, in single-transport mode by default.
// A download that should succeed is stopped after 150 retry waits, so a fault fails the test
// instead of hanging it.
struct Rig {
  Rig(const std::string& server, std::u16string_view remoteFolder, int connectMode) {
    // The tests pass 0 for FTP alone, 1 for HTTP alone, and higher modes for switching. The client
    // member is already built here, so the tests rely on it seeing settings changed after its
    // construction.
    settings.connectMode = connectMode;
    settings.connectTimeout = 2;
    settings.timeout = 20;
    client.SetServer(core::ToWide(server), remoteFolder);
    client.SetVersionDir(u"/1.0.0.1");
    // Without a pause, the cases with ten or a hundred retries finish quickly.
    client.SetRetryPause(std::chrono::milliseconds(0));
    // This flag is static and so shared by all clients. Setting it here keeps the transport an
    // earlier rig ended on from leaking into this one.
    CDownloadClient::m_UseFtp = true;
    client.SetupCurl();
    // The hook holds this rig's address, so a rig must stay where it was built. The atomic member
    // already rules out copying and moving.
    host.SetHook([this](const N& notification) {
      // The order of the conditions matters: waits goes up only for alert status messages, which
      // are the retry waits, so other notifications do not bring the stop closer.
      if (notification.message == WM_PATCH_STATUS && notification.wParam == kStatusAlert &&
          ++waits == stopAfterWaits) {
        stop = true;
      }
    });
  }
  // Sets the stop flag when the n-th retry wait is shown.
  void StopAfterRetryWaits(int n) { stopAfterWaits = n; }

  int waits = 0;
  // Has to stay above the waits that a successful case needs, which is ten before a transport
  // switch. The longest stopped case sets its own count of 103.
  int stopAfterWaits = 150;
  // stop, host and settings are declared before client because members are built in this order and
  // client is built from all three. Destruction runs in reverse, so client goes first.
  std::atomic<bool> stop{false};
  RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  CDownloadClient client{stop, host, settings};
};

// Starts both servers once for the whole suite, since every case only reads the served tree. What
// changes from case to case is the report, the local files and the rig.
class DownloadClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the six X characters, so it needs this writable string
    // and not a constant.
    std::string pattern = (fs::temp_directory_path() / "patch-served-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    served_ = new fs::path(pattern);
    // The version directory sits under "release" without the doubled slash that the addresses
    // carry; both servers have to find the file all the same.
    const fs::path data = *served_ / "release" / "1.0.0.1" / "data";
    WriteFile(data / "_small.dat", kSmall);
    WriteFile(data / "_big.dat", kBig);
    WriteFile(data / "sub" / "_x.dat", kSmall);
    // Stored under the name that "my file#1.dat" has once the client has replaced the blank and
    // the #.
    WriteFile(data / "my_file_1.dat", kSmall);
    WriteFile(data / "_markup.dat", kMarkup);
    WriteFile(*served_ / "release" / "CompressionGameData" / "version.txt", "/1.0.0.1\r\n");
    // A second copy below "moonridge", reached only when the server address itself carries a path.
    WriteFile(*served_ / "moonridge" / "release" / "1.0.0.1" / "data" / "_small.dat", kSmall);
    http_ = new HttpServer;
    ftp_ = new FtpServer;
    // A server that does not start leaves its reason here instead of ending the setup, so both
    // faults can be collected and SetUp can show them in every test.
    if (!http_->Start(*served_)) startError_ = "nginx: " + http_->Error();
    if (!ftp_->Start(*served_)) startError_ += "ftp: " + ftp_->Error();
  }

  static void TearDownTestSuite() {
    // The servers go before the tree they are serving is removed.
    delete http_;
    delete ftp_;
    fs::remove_all(*served_);
    delete served_;
  }

  // A fatal failure here keeps the test body from running against a server that is not there.
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

  // Each case starts with an empty report and a fresh banner.
  static void NewReport() {
    fs::remove("UpgradeErrorReport.txt");
    report::ResetBannersForTest();
  }
  static std::string Report() { return ReadFile("UpgradeErrorReport.txt"); }

  static fs::path* served_;
  static HttpServer* http_;
  static FtpServer* ftp_;
  // Empty means that both servers started.
  static std::string startError_;
  TempFolder folder_;
};

fs::path* DownloadClientTest::served_ = nullptr;
HttpServer* DownloadClientTest::http_ = nullptr;
FtpServer* DownloadClientTest::ftp_ = nullptr;
std::string DownloadClientTest::startError_;

// Follows one address through all the places it shows up: the file on disk, the report line and,
// for HTTP, the request as nginx logged it. The report keeps the address as it was joined, while
// the server sees the cleaned form.
TEST_F(DownloadClientTest, FetchesOverBothTransports) {
  struct Case {
    const char* what;
    bool ftp;
    std::u16string_view remoteFolder, versionDir, remote;
    bool serverPath;     // the server address carries "/moonridge"
    std::string logged;  // the address in the report, after the server
    std::string served;  // what the server holds
  };
  const Case cases[] = {
      {"FTP with the double slash", true, u"release", u"/1.0.0.1", u"data/_small.dat", false,
       "/release//1.0.0.1/data/_small.dat", kSmall},
      {"HTTP with the double slash", false, u"release", u"/1.0.0.1", u"data/_small.dat", false,
       "/release//1.0.0.1/data/_small.dat", kSmall},
      {"FTP, leading dot and backslashes", true, u"release", u"/1.0.0.1", u".\\data\\sub\\_x.dat",
       false, "/release//1.0.0.1//data/sub/_x.dat", kSmall},
      {"HTTP, blank and # reach the server as _", false, u"release", u"/1.0.0.1",
       u"data/my file#1.dat", false, "/release//1.0.0.1/data/my file#1.dat", kSmall},
      {"HTTP, server address with a path", false, u"release", u"/1.0.0.1", u"data\\_small.dat",
       true, "/release//1.0.0.1/data/_small.dat", kSmall},
      {"FTP before the version is known", true, u"release", u"", u"CompressionGameData/version.txt",
       false, "/release/CompressionGameData/version.txt", "/1.0.0.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    const std::string server =
        (c.ftp ? ftp_->Address() : http_->Address()) + (c.serverPath ? "/moonridge" : "");
    fs::remove("fetched.dat");  // FTP would resume it
    Rig rig(server, c.remoteFolder, c.ftp ? 0 : 1);
    rig.client.SetVersionDir(c.versionDir);
    // The log covers the whole suite, so only the growth from this count belongs to the case.
    const size_t requestsBefore = http_->Requests().size();

    ASSERT_TRUE(rig.client.Download(u"file", c.remote, u"fetched.dat", 77));
    EXPECT_EQ(ReadFile("fetched.dat"), c.served);
    // The total adds up the size the caller passed in, not the bytes that arrived: 77 here, though
    // most cases fetch 1000 bytes.
    EXPECT_EQ(rig.client.TotalBytes(), 77u);
    EXPECT_EQ(rig.client.RetryCount(), 0);

    const std::string scheme = c.ftp ? "ftp" : "http";
    const std::string address = scheme + "://" + server + c.logged;
    const std::string report = Report();
    if (c.ftp) {
      // The line break directly after the address shows that FTP gets no time query.
      EXPECT_EQ(Count(report, "FTP " + address + "\r\n"), 1u) << report;
      continue;
    }
    // HTTP: the local time as twelve digits, in the report and at the server.
    const std::string logged = "HTTP " + address + "?";
    // The time is not known beforehand, so it is read out of the report and then expected again,
    // digit for digit, in the server's log.
    const size_t at = report.find(logged);
    ASSERT_NE(at, std::string::npos) << report;
    const std::string time = report.substr(at + logged.size(), 12);
    EXPECT_EQ(report.substr(at + logged.size() + 12, 2), "\r\n");
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{12})"))) << time;
    EXPECT_EQ(time.substr(0, 4), std::to_string(platform::LocalCalendar(platform::Now()).year));
    // Skips the scheme and "://" so that the search finds the first slash after the host. For
    // "http" it starts at offset 7, and the path keeps "/moonridge" when the server address has
    // it.
    std::string path = address.substr(address.find('/', scheme.size() + 3));
    // Repeats the replacement that the client makes for the request but not for its report.
    for (char& ch : path) ch = (ch == ' ' || ch == '#') ? '_' : ch;
    std::vector<std::string> requests = http_->Requests();
    // The server may write its log entry after the client already has the whole answer, so this
    // waits for it, up to 100 times 10 ms.
    for (int wait = 0; wait < 100 && requests.size() == requestsBefore; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      requests = http_->Requests();
    }
    // Exactly one new entry also shows that the file came without a second request.
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_EQ(requests.back(), "GET " + path + "?" + time + " HTTP/1.1 200");
  }
}

// One download after another (the session's start: version file, lists, delete list) keeps the
// FTP control connection: each new one would cost a far player its greeting and login.
TEST_F(DownloadClientTest, KeepsTheFtpControlConnectionFromOneDownloadToTheNext) {
  NewReport();
  Rig rig(ftp_->Address(), u"release", 0);
  // The server counts sessions from its start, including those of earlier tests, so only the
  // difference says something about these three downloads.
  const int before = ftp_->SessionsOpened();
  const std::u16string_view remotes[] = {u"data/_small.dat", u"data/_big.dat", u"data/sub/_x.dat"};
  for (const std::u16string_view remote : remotes) {
    fs::remove("fetched.dat");  // FTP would resume it
    ASSERT_TRUE(rig.client.Download(u"file", remote, u"fetched.dat", 0)) << Report();
  }
  // Only the last download is left on disk, and data/sub/_x.dat has the same bytes as the small
  // file.
  EXPECT_EQ(ReadFile("fetched.dat"), kSmall);
  EXPECT_EQ(ftp_->SessionsOpened() - before, 1) << Report();
}

TEST_F(DownloadClientTest, ResumesOnlyPartialFtpFiles) {
  struct Case {
    const char* what;
    bool ftp;
    std::string local;             // the partial file before the download
    std::string expected;          // the file afterwards
    std::optional<int64_t> range;  // the file bar's range for the transfer, when checked
  };
  // The X bytes differ from the served ones, so they show what happened to the start of the file.
  // A resume keeps them and asks for the other 1000 - 4 = 996 bytes; a fresh start replaces them
  // and gives a range of 1000.
  const Case cases[] = {
      {"FTP resumes after the partial bytes", true, "XXXX", "XXXX" + kSmall.substr(4), 996},
      {"FTP fetches a 0-byte file from the start", true, "", kSmall, 1000},
      {"FTP leaves a complete file as it is", true, kSmall, kSmall, std::nullopt},
      // The page is no part of the file: the retry starts over instead of resuming after it.
      {"FTP starts over after a partial file that is a page", true, "<!x", kSmall, 1000},
      {"HTTP always starts over", false, "XXXX", kSmall, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    WriteFile("partial.dat", c.local);
    Rig rig(c.ftp ? ftp_->Address() : http_->Address(), u"release", c.ftp ? 0 : 1);
    ASSERT_TRUE(rig.client.Download(u"file", u"data/_small.dat", u"partial.dat", 1000));
    EXPECT_EQ(ReadFile("partial.dat"), c.expected);
    // The last range wins because a download may post several: 0 while the size is unknown, and
    // another set for a retry. In the page case it is therefore the range of the fresh start that
    // counts.
    int64_t lastRange = -1;
    for (const N& n : rig.host.Notifications()) {
      if (n.message == WM_PATCH_RANGE) lastRange = n.lParam;
    }
    // A complete local file leaves nothing to transfer, so that case has no range to check.
    if (c.range) {
      EXPECT_EQ(lastRange, *c.range);
    }
  }
}

TEST_F(DownloadClientTest, RetriesErrorPagesAndFailures) {
  struct Case {
    const char* what;
    bool ftp;
    std::u16string_view remoteFolder, remote;
    bool fetched;               // false: retried until the third wait stops it
    std::string logged;         // the fault line (three times when retried)
    std::string startsWith;     // of the fetched file
    const char16_t* waitWords;  // what the retry wait says failed
  };
  // "res" is libcurl's result code: 22 for an HTTP error status, 78 for a missing remote file. The
  // markup case shows 0 because the transfer itself went well and only the content was refused.
  const Case cases[] = {
      {"a 404 whose page starts with <! fails by its status", false, u"doctype404",
       u"data/_none.dat", false, " dumpfile Error: Fail res: 22", "", u"404 Not Found"},
      {"a 404 is a failed attempt, never the file's content", false, u"release", u"data/_none.dat",
       false, " dumpfile Error: Fail res: 22", "", u"404 Not Found"},
      {"a served file that starts with <! is broken too", true, u"release", u"data/_markup.dat",
       false, " dumpfile Error: FileBroken res: 0", "", u"got an HTML page"},
      {"a file missing from the FTP server fails", true, u"release", u"data/_none.dat", false,
       " dumpfile Error: Fail res: 78", "", u"file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    fs::remove("x.dat");
    Rig rig(c.ftp ? ftp_->Address() : http_->Address(), c.remoteFolder, c.ftp ? 0 : 1);
    // Each failed attempt is followed by one wait, so stopping at the third gives three fault
    // lines and retry(0) to retry(2).
    rig.StopAfterRetryWaits(3);
    EXPECT_EQ(rig.client.Download(u"data\\x.dat", c.remote, u"x.dat", 5), c.fetched);
    const std::string report = Report();
    if (c.fetched) {
      EXPECT_EQ(ReadFile("x.dat").substr(0, c.startsWith.size()), c.startsWith);
      EXPECT_EQ(RetryLines(report), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(Count(report, c.logged), 3u) << report;
    const char* word = c.ftp ? "Ftp" : "Http";
    EXPECT_EQ(RetryLines(report), RetrySequence(word, 0, 2));
    // A failed download adds nothing, although the caller passed a size of 5.
    EXPECT_EQ(rig.client.TotalBytes(), 0u);
    // The status line: the download once, then each wait with the next spinner.
    const std::u16string wait =
        core::ToWide(word) + u" " + c.waitWords + u", Waiting to retry download: data\\x.dat ... ";
    // The whole list is compared, so "Download:" may appear only once, before the waits, and not
    // again for each attempt.
    EXPECT_EQ(rig.host.StatusTexts(),
              (std::vector<std::u16string>{u"Download:data\\x.dat", wait + u"\\", wait + u"|",
                                           wait + u"/"}));
  }
}

TEST_F(DownloadClientTest, ConnectModeSwitchesTransport) {
  // One address serves one transport: nginx drops a silent FTP client, the FTP server's
  // greeting is no HTTP answer.
  struct Case {
    const char* what;
    int mode;
    bool serverIsFtp;
    std::vector<std::string> retries;
    const char* success;
  };
  // Retries count from 0, so a switch at retry 10 comes after ten failed attempts, retry(0) to
  // retry(9). Mode 4 switches after the first failure, which leaves a single line.
  const Case cases[] = {
      {"mode 2: FTP, HTTP at retry 10", 2, false, RetrySequence("Ftp", 0, 9), "HTTP http://"},
      {"mode 3: HTTP, FTP at retry 10", 3, true, RetrySequence("Http", 0, 9), "FTP ftp://"},
      {"mode 4: alternate at every retry", 4, false, RetrySequence("Ftp", 0, 0), "HTTP http://"},
      {"an unknown mode works as mode 2", 7, false, RetrySequence("Ftp", 0, 9), "HTTP http://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    Rig rig(c.serverIsFtp ? ftp_->Address() : http_->Address(), u"release", c.mode);
    ASSERT_TRUE(rig.client.Download(u"file", u"data/_small.dat", u"switched.dat", 1000));
    EXPECT_EQ(ReadFile("switched.dat"), kSmall);
    const std::string report = Report();
    EXPECT_EQ(RetryLines(report), c.retries) << report;
    EXPECT_EQ(Count(report, c.success), 1u) << report;
    // A success sets the count back to 0, even after ten retries on the other transport.
    EXPECT_EQ(rig.client.RetryCount(), 0);
  }
}

TEST_F(DownloadClientTest, EndsWithoutTheFileOnlyWhenStoppedOrHopeless) {
  // Nothing listens on this port, so each connection attempt fails at once with libcurl's code 7.
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
  // Named here because the cases hold only views; the text has to outlive them.
  const std::u16string tooLong(1100, u'a');
  struct Case {
    const char* what;
    std::string server;
    std::u16string_view name, remote, local;
    enum { kStopFirst, kStopAfterWaits, kStopSoon, kNoStop } stop;
    std::vector<std::string> logged;  // each once, in this order
    std::vector<std::string> retries;
    int waits = 3;  // with kStopAfterWaits
  };
  // The count runs from 0 to 100, which is 101 waits, and then starts over. The two further lines
  // bring the total to 103, the number of waits at which that case stops.
  std::vector<std::string> pastHundred = RetrySequence("Ftp", 0, 100);
  pastHundred.insert(pastHundred.end(), {"Ftp retry(0)", "Ftp retry(1)"});
  // In the case that passes 100, the spinner follows the retry count modulo 4. 99 gives "-", 100
  // gives "\" and the restarted 0 gives "\" again, where a count of 101 would have given "|". The
  // translate list makes four attempts but logs three retries, since the last failure ends the
  // download.
  const Case cases[] = {
      {"a stop before the first attempt",
       ftp_->Address(),
       u"f",
       u"data/_small.dat",
       u"out.dat",
       Case::kStopFirst,
       {},
       {}},
      {"a closed port, until the stop",
       closed,
       u"f",
       u"data/_small.dat",
       u"out.dat",
       Case::kStopAfterWaits,
       {"Fail res: 7", "Ftp can't connect", "Fail res: 7", "Fail res: 7"},
       RetrySequence("Ftp", 0, 2)},
      {"the retry count starts over after passing 100",
       closed,
       u"f",
       u"data/_small.dat",
       u"out.dat",
       Case::kStopAfterWaits,
       {"download: f ... -", "retry(99)", "download: f ... \\", "retry(100)", "download: f ... \\",
        "retry(0)"},
       pastHundred,
       103},
      {"the translate list gives up after 4 attempts",
       ftp_->Address(),
       CDownloadClient::kTranslateListName,
       u"_GameDataTranslateFileList.txt",
       u"t.txt",
       Case::kNoStop,
       {"Fail res: 78", "Fail res: 78", "Fail res: 78", "Fail res: 78"},
       RetrySequence("Ftp", 0, 2)},
      {"a local file that cannot be made is not retried: no transfer can mend it",
       ftp_->Address(),
       u"f",
       u"data/_small.dat",
       u"missing/out.dat",
       Case::kNoStop,
       {"Disk full or found bad section, Can't open file: [missing/out.dat]"},
       {}},
      {"an address longer than 1023 bytes is refused",
       ftp_->Address(),
       u"f",
       tooLong,
       u"kept.dat",
       Case::kNoStop,
       {"Address longer than 1023 bytes, not requested: ftp://"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    // This is the local file of the case with the overlong address. Its content has to survive,
    // which shows that the refusal comes before the file is opened for writing.
    WriteFile("kept.dat", "keep");
    Rig rig(c.server, u"release", 0);
    std::thread stopper;
    if (c.stop == Case::kStopFirst) rig.stop = true;
    if (c.stop == Case::kStopAfterWaits) rig.StopAfterRetryWaits(c.waits);
    if (c.stop == Case::kStopSoon) {
      stopper = std::thread([&rig] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rig.stop = true;
      });
    }
    EXPECT_FALSE(rig.client.Download(c.name, c.remote, c.local, 5));
    if (stopper.joinable()) stopper.join();
    const std::string report = Report();
    size_t at = 0;
    for (const std::string& line : c.logged) {
      // Each search starts one character past the last hit, so a text listed four times has to
      // occur four times, and in the listed order.
      at = report.find(line, at);
      ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << report;
      ++at;
    }
    if (c.stop != Case::kStopSoon) {
      EXPECT_EQ(RetryLines(report), c.retries) << report;
    }
    EXPECT_EQ(ReadFile("kept.dat"), "keep");
    EXPECT_EQ(rig.client.TotalBytes(), 0u);
    const std::vector<N> posted = rig.host.Notifications();
    // With the flag already set, the client returns before it even announces the file.
    if (c.stop == Case::kStopFirst) {
      EXPECT_TRUE(posted.empty());
    }
    if (c.name == CDownloadClient::kTranslateListName) {
      // No waits, and the file bar is left full.
      EXPECT_EQ(Count(report, "can't connect"), 0u);
      // Guards the index below, which would wrap around on a shorter list.
      ASSERT_GE(posted.size(), 2u);
      // Range 1 and then position 1 make a full bar; the range has to come first for the position
      // to fit in it.
      EXPECT_EQ(posted[posted.size() - 2], N::Range(kFileBar, 1));
      EXPECT_EQ(posted.back(), N::Progress(kFileBar, 1));
      // Giving up also sets the count back, so the next download starts at retry 0.
      EXPECT_EQ(rig.client.RetryCount(), 0);
    }
  }
}

// Checks the order of everything the host is told during one undisturbed transfer, then what
// differs for the quiet name.
TEST_F(DownloadClientTest, NotificationsFollowTheTransfer) {
  NewReport();
  Rig rig(http_->Address(), u"release", 1);
  ASSERT_TRUE(rig.client.Download(u"data\\_big.dat", u"data/_big.dat", u"big.dat", 300000));
  EXPECT_EQ(ReadFile("big.dat"), kBig);
  const std::vector<N> posted = rig.host.Notifications();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted[0], N::FileStarted(u"Download:data\\_big.dat", 300000));
  // Until the size is known the range is 0; the size is posted once, after the bar is reset,
  // and the position then only grows, to the size.
  size_t sizeAt = 0;
  // Starts after the announcement at index 0, the only status message allowed. Another one would
  // mean a retry wait, and with it a second transfer in the list.
  for (size_t i = 1; i < posted.size(); ++i) {
    const N& n = posted[i];
    ASSERT_EQ(n.wParam, kFileBar) << i;
    ASSERT_NE(n.message, WM_PATCH_STATUS) << i;
    if (n.message != WM_PATCH_RANGE) continue;
    // sizeAt stays 0 until the size is seen, which works as a marker because index 0 is already
    // taken by the announcement. After that, any further range fails, even one of 0.
    ASSERT_EQ(sizeAt, 0u) << "range posted again at " << i;
    if (n.lParam == 300000) {
      sizeAt = i;
      // The position goes back to 0 just before the range is set, so the bar does not show an old
      // position against the new size.
      EXPECT_EQ(posted[i - 1], N::Progress(kFileBar, 0));
    } else {
      EXPECT_EQ(n.lParam, 0) << i;
    }
  }
  ASSERT_GT(sizeAt, 0u);
  int64_t position = 0;
  // The loop above has ruled out status and range messages from here on, so each lParam is read as
  // a position.
  for (size_t i = sizeAt + 1; i < posted.size(); ++i) {
    EXPECT_GE(posted[i].lParam, position) << i;
    position = posted[i].lParam;
  }
  EXPECT_EQ(position, 300000);
  EXPECT_EQ(rig.host.FileBarRange(), 300000u);

  // The map file shows "Sync..." and leaves no line in the report.
  NewReport();
  // Drops the first transfer's messages, so that the status list below holds the quiet download
  // alone.
  rig.host.Clear();
  ASSERT_TRUE(rig.client.Download(CDownloadClient::kQuietName, u"data/_small.dat", u"map.nif", 1));
  EXPECT_EQ(rig.host.StatusTexts(), std::vector<std::u16string>{u"Sync..."});
  EXPECT_EQ(Count(Report(), "http://"), 0u);
  // The total runs on across downloads of one client: 300000 from the first and the 1 passed in
  // here, though the second file has 1000 bytes.
  EXPECT_EQ(rig.client.TotalBytes(), 300001u);
}

}  // namespace
}  // namespace patch
