// Every way a fresh install can fail to bring the published release, against the built
// Launcher.exe: nginx on 127.0.0.1 serving a tree damaged one way per row, or a server that
// accepts connections and never answers. Each run ends with its exact status and its cause's
// words in the last "Launcher: " line, never says "Finished checking for updates!" or
// "completed", stores nothing it refused, and leaves no installed-state list claiming it. The
// time each run takes to end is printed (the 404 and the silent server are the slow ways).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerRecord.h"
#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/IndexFormat.h"
#include "pack/PackageBuild.h"
#include "patch/ListLine.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ListEntry;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

// A server on 127.0.0.1 that accepts every connection and never sends a byte; the
// connections stay open until it is destroyed.
class SilentServer {
 public:
  // Any step that fails ends the constructor with port_ still 0 and no thread running, so a caller
  // must check port() before using the server.
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then writes
    // the chosen port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, once listener_ is ready and port_ is set, because Serve uses the listener at
    // once.
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the thread is stopped and joined before anything is closed, since it may
  // still be polling listener_ or adding to held_, which has no lock.
  ~SilentServer() {
    stop_ = true;
    // After a failed constructor there is no thread, and join() would throw.
    if (thread_.joinable()) thread_.join();
    for (const int connection : held_) close(connection);
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }
  int Accepted() const { return accepted_.load(); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 100 ms limit bounds how long the destructor waits: a blocking accept would not notice
      // stop_ while no client connects. A timeout and an error both go back to the loop's test.
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      // Kept open on purpose. Closing it would tell the client that the connection ended, which is
      // another failure than waiting for an answer that does not come.
      held_.push_back(connection);
      // Atomic because the test's thread reads it through Accepted() while this one is still
      // running.
      ++accepted_;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // the serving thread's until it is joined
  std::thread thread_;
};

// Builds a well-formed package in memory for the rows to alter or serve. EXPECT is used because
// gtest's fatal assertions need a function returning void; after a failure the caller gets
// whatever was built.
std::vector<uint8_t> Package(const std::string& bytes, const std::string& name) {
  std::vector<uint8_t> package;
  EXPECT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), core::ToWide(name).c_str(),
                                 patch_publish::kFileTime, nullptr, 6, &package));
  return package;
}

// Overwrites four bytes from `at`, lowest first: 0x11223344 is stored as 44 33 22 11. There is no
// bounds check, so at + 4 must not pass the end.
void PutLittleEndian(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The three colons make the page resemble a list line, which is name:time:size:crc: split at them
// it gives four fields. The CR LF at its end matches that of a version line.
constexpr char kCapturePage[] =
    "<html><head><title>Sign in</title></head><body>Please sign in to use this network: "
    "12:30:45</body></html>\r\n";

// Declared ahead because the two types need each other: a Case's damage takes the fixture, and the
// fixture derives from an interface over Case.
class SessionFailureTest;

struct Case {
  // gtest accepts only letters, digits and underscores here, and each label must be unique within
  // the suite.
  const char* label;  // the row's test name
  const char* what;
  // Runs after the release is published and before the launcher starts; it may also write to the
  // install folder, as the silent row does.
  std::function<void(SessionFailureTest&)> damage;  // what the row does to the served tree
  int status;
  // Matched as a part of that line, so varying values can be left out. The silent row holds only
  // the start; the test appends the port.
  std::string cause;      // in the last "Launcher: " line
  const char* notStored;  // a path below the install folder that must not be there, or null
  bool silent = false;    // the server record names the silent server instead
};

// gtest finds this by argument lookup when it prints a parameter; without it the struct would be
// shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

// The helpers are public because the rows' lambdas are not members and cannot reach what the
// fixture keeps protected.
class SessionFailureTest : public SessionFixture, public ::testing::WithParamInterface<Case> {
 public:
  // The readme's list entry and its published package.
  const ListEntry& Readme() const {
    for (const ListEntry& e : entries_) {
      if (e.name == "readme.txt") return e;
    }
    // Gives the reference something to bind to when the name is not found. entries_ must not be
    // empty here, which is why SetUp fills it first.
    return entries_.front();
  }
  fs::path ReadmePackage() const { return DataDir() / "_readme.txt"; }
  fs::path Data() const { return DataDir(); }
  fs::path Install() const { return install(); }
  std::string PublishedReadme() const { return ReadFile(SourceOf("readme.txt", false)); }

  // The main list served with `lines` added after the published entries.
  void ServeMainListWith(const std::string& lines) {
    // Rebuilds the published lines first, so the added ones are the only difference. `lines` must
    // bring its own CR LF.
    std::string text;
    for (const ListEntry& e : entries_) {
      text += patch::FormatListLine(e.name, e.time, e.size, e.crc) + "\r\n";
    }
    WriteBytes(DataDir() / "_GameDataFileList.txt", Package(text + lines, "GameDataFileList.txt"));
  }
  fs::path VersionFile() const {
    return root() / "release" / "CompressionGameData" / "version.txt";
  }
  std::string Server() const { return http_.Address(); }

 protected:
  void SetUp() override {
    // A fatal assertion only leaves the function it is in; this wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
    entries_ = ExpectedMainList();
  }

  std::vector<ListEntry> entries_;
};

const Case kCases[] = {
    {"TruncatedPackage", "a package cut short on the server",
     [](SessionFailureTest& t) {
       // The front half survives, and with it the record that still states the full stored size.
       const std::string package = ReadFile(t.ReadmePackage());
       WriteFile(t.ReadmePackage(), package.substr(0, package.size() / 2));
     },
     4,
     "readme.txt: the package is cut short or damaged: its record claims more bytes than it holds",
     "readme.txt"},
    {"CrcMismatch", "a package of other bytes whose record names the listed CRC",
     [](SessionFailureTest& t) {
       // The package itself is sound. Only the CRC in its record, which follows the header, is
       // replaced by the listed one, so comparing record and list finds nothing; the unpacked
       // bytes have to be checked.
       std::vector<uint8_t> package = Package("other bytes of the readme", "_readme.txt");
       PutLittleEndian(&package, pack::index_format::kHeaderSize + pack::index_format::kCrcOffset,
                       t.Readme().crc);
       WriteBytes(t.ReadmePackage(), package);
     },
     4, "readme.txt: its bytes have CRC-32C 0x", "readme.txt"},
    {"OversizedDecode", "a package whose record names the listed size and CRC but decodes past it",
     [](SessionFailureTest& t) {
       // The stream really decodes to the readme plus 4096 bytes, while the record is patched to
       // the listed size and CRC. Only watching the decoded length exposes it.
       std::vector<uint8_t> package =
           Package(t.PublishedReadme() + std::string(4096, 'x'), "_readme.txt");
       const size_t record = pack::index_format::kHeaderSize;
       PutLittleEndian(&package, record + pack::index_format::kCrcOffset, t.Readme().crc);
       PutLittleEndian(&package, record + pack::index_format::kSizeOffset,
                       static_cast<uint32_t>(t.Readme().size));
       WriteBytes(t.ReadmePackage(), package);
     },
     4, "readme.txt: the package unpacks to another size than the listed ", "readme.txt"},
    {"UnsafeName", "a list entry whose name leaves the game folder",
     [](SessionFailureTest& t) {
       // The listed size of 5 agrees with "12345", leaving the name as the point of the row. An
       // accepted name would land beside the install folder, which is where notStored looks.
       t.ServeMainListWith("..\\escaped.txt:20240102030405:5:1\r\n");
       WriteBytes(t.Data() / "_escaped.txt", Package("12345", "_escaped.txt"));
     },
     4, "..\\escaped.txt: a name that would leave the game folder: the list may not install it",
     "../escaped.txt"},
    {"SizeOver4GiB", "a list entry of 5,000,000,000 bytes",
     [](SessionFailureTest& t) {
       // Cut to 32 bits, 5000000000 would become 705032704, a believable size within the limit, so
       // the range has to be checked before any narrowing.
       t.ServeMainListWith("data\\huge.bin:20240102030405:5000000000:1\r\n");
       WriteBytes(t.Data() / "data" / "_huge.bin", Package("not huge", "_huge.bin"));
     },
     4, "data\\huge.bin: its listed size is no byte count of 0 to 2147483647", "data/huge.bin"},
    {"HtmlVersionFile", "a captive portal's page served as version.txt",
     [](SessionFailureTest& t) { WriteFile(t.VersionFile(), kCapturePage); }, 4,
     "/release/CompressionGameData/version.txt: an HTML page instead of the version line", nullptr},
    {"HtmlList", "a captive portal's page served as the main list",
     [](SessionFailureTest& t) { WriteFile(t.Data() / "_GameDataFileList.txt", kCapturePage); }, 4,
     "/_GameDataFileList.txt: an HTML page instead of the list's package", nullptr},
    {"MissingVersionFile", "version.txt answered with 404",
     [](SessionFailureTest& t) { fs::remove(t.VersionFile()); }, 4, "HTTP 404 Not Found: http://",
     nullptr},
    {"SilentServer", "a server that accepts and never answers, OPT_TIMEOUT 2 s",
     [](SessionFailureTest& t) {
       // The connection itself succeeds, so it is OPT_TIMEOUT that ends the wait.
       WriteFile(t.Install() / "LauncherMod.ini",
                 "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_TIMEOUT=2\r\n");
     },
     3, "127.0.0.1:", nullptr, true},
};

TEST_P(SessionFailureTest, EndsWithItsStatusAndCauseAndNeverCompletes) {
  const Case& c = GetParam();
  // Started for all rows, though only the silent one points the launcher at it.
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  c.damage(*this);
  std::string cause = c.cause;
  if (c.silent) {
    // The port is known only once the server runs, so the record is written here and not by the
    // row's damage. It replaces the install's own record.
    const app::ServerRecordBytes record =
        app::EncodeServerRecord({"127.0.0.1:" + std::to_string(silent.port()), "release",
                                 core::Deployment().zoneLabel, false},
                                core::Deployment().recordPassword);
    WriteFile(install() / "UpgradeClient.bin", std::string(record.begin(), record.end()));
    cause += std::to_string(silent.port()) + ": ";
  }

  // A steady clock, so a change of the system time during the run cannot distort the result.
  const auto start = std::chrono::steady_clock::now();
  const int status = WaitLauncher(SpawnLauncher({"--headless", "-noreborn"}));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ time     ] %s: ended with %d after %.2f s\n", c.label, status, seconds);
  RecordProperty("seconds", std::to_string(seconds));

  const std::string output = ReadFile(install() / "launcher.out");
  EXPECT_EQ(status, c.status) << output;
  // The last such line must hold the cause; an earlier mention does not count.
  const size_t last = output.rfind("Launcher: ");
  ASSERT_NE(last, std::string::npos) << output;
  // When no line feed follows, find gives npos and the length is huge, which substr takes as "up
  // to the end".
  const std::string lastLine = output.substr(last, output.find('\n', last) - last);
  EXPECT_NE(lastLine.find(cause), std::string::npos) << lastLine << "\n" << output;
  EXPECT_EQ(output.find("Finished checking for updates!"), std::string::npos) << output;
  EXPECT_EQ(output.find("completed"), std::string::npos) << output;
  EXPECT_NE(output.find(", failed\n"), std::string::npos) << output;
  // The page is never taken for a folder name.
  for (const std::string& request : http_.Requests()) {
    EXPECT_EQ(request.find("<html>"), std::string::npos) << request;
  }
  if (c.notStored != nullptr) {
    EXPECT_FALSE(fs::exists(install() / c.notStored)) << c.notStored;
  }
  EXPECT_FALSE(fs::exists(install() / "GameDataFileList_old.txt"));
  if (c.silent) {
    // Without this, the row could pass on a launcher that failed before it reached the silent
    // server.
    EXPECT_GE(silent.Accepted(), 1);
  }
  // Generous: the silent server's run ends after one OPT_TIMEOUT of 2 s.
  EXPECT_LT(seconds, 120) << output;
}

INSTANTIATE_TEST_SUITE_P(Failures, SessionFailureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace patch_session
