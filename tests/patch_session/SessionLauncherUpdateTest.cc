// A launcher update that fails, against the built Launcher.exe on the console: nginx on
// 127.0.0.1 serves a tree whose new launcher (or its signature, or the release record before it)
// is damaged, missing, signed by another key or sent to a port that refuses connections (a
// second nginx redirects that one file there). Each run ends with its exact status, says its
// cause once as its last "Launcher: " line, never says "completed" or "Finished checking for
// updates!", and leaves the installed launcher as it was. The attempts at the signature and at
// the release record are counted as one download's retries.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "patch/LauncherSignature.h"
#include "tests/patch_session/SessionFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Occurrences.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::RunPublisher;
using patch_publish::WriteFile;

class SessionLauncherUpdateTest;

struct Case {
  const char* label;
  const char* what;
  bool signedTree;  // published with a key, which the launcher is given
  std::function<void(SessionLauncherUpdateTest&)> damage;  // to the served tree
  const char* refused;  // a served file (below the data directory) sent to a refusing port
  std::vector<std::string> arguments;
  int status;
  std::string cause;  // in the last "Launcher: " line, the run's cause
  // Lines counted in the output, and how often each must be there.
  std::vector<std::pair<std::string, size_t>> counted;
  bool keptRefused = false;  // RefusedLauncher.txt remembers the update
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class SessionLauncherUpdateTest : public SessionFixture,
                                  public ::testing::WithParamInterface<Case> {
 public:
  fs::path Data() const { return DataDir(); }
  // A signature of the served launcher package made with `key` ("k1" or "k2").
  std::string SignatureBy(const std::string& key) const {
    const std::string package = ReadFile(DataDir() / "_Launcher.exe");
    const auto secret = patch::ParseSecretKeyFile(ReadFile(Key(key).string() + ".key"));
    EXPECT_TRUE(secret);
    return patch::SignatureText(
        std::span(reinterpret_cast<const uint8_t*>(package.data()), package.size()), *secret);
  }
  // A served file replaced by other bytes (a new file: the publisher's hard links keep theirs).
  static void Replace(const fs::path& path, const std::string& bytes) {
    fs::remove(path);
    WriteFile(path, bytes);
  }

 protected:
  fs::path Key(const std::string& name) const { return temp_.path() / name; }

  testing_support::HttpServer redirecting_;
};

const std::vector<std::pair<std::string, size_t>> kRecordRetries = {
    {"Launcher: retry 1 of 2 in", 1}, {"Launcher: retry 2 of 2 in", 1}, {" of 4 in", 0}};

const Case kCases[] = {
    {"DamagedPackage",
     "the launcher's package is no package",
     false,
     [](SessionLauncherUpdateTest& t) {
       SessionLauncherUpdateTest::Replace(t.Data() / "_Launcher.exe", "not a package");
     },
     nullptr,
     {"--retries", "0"},
     4,
     "Launcher: _Launcher.exe: the package is damaged: it does not unpack",
     {{"Launcher: _Launcher.exe: the package is damaged", 1}}},
    {"AnotherFilesPackage",
     "the launcher's package holds another file",
     false,
     [](SessionLauncherUpdateTest& t) {
       SessionLauncherUpdateTest::Replace(t.Data() / "_Launcher.exe",
                                          ReadFile(t.Data() / "_Game.bin"));
     },
     nullptr,
     {"--retries", "0"},
     4,
     "Launcher: Launcher.exe: its bytes have CRC-32C 0x",
     {{"Launcher: Launcher.exe: its bytes have CRC-32C", 1}}},
    {"PackageMissing",
     "the launcher's package answered with 404",
     false,
     [](SessionLauncherUpdateTest& t) { fs::remove(t.Data() / "_Launcher.exe"); },
     nullptr,
     {"--retries", "0"},
     4,
     "Launcher: HTTP 404 Not Found: http://127.0.0.1:",
     {{"Launcher: HTTP 404 Not Found:", 1}}},
    {"PackageUnreachable",
     "the launcher's package on a port that refuses connections",
     false,
     [](SessionLauncherUpdateTest&) {},
     "_Launcher.exe",
     {"--retries", "0"},
     3,
     "Couldn't connect to server",
     {}},
    {"SignatureByAnotherKey",
     "the launcher's signature made with another key",
     true,
     [](SessionLauncherUpdateTest& t) {
       SessionLauncherUpdateTest::Replace(t.Data() / "_Launcher.exe.sig", t.SignatureBy("k2"));
     },
     nullptr,
     {},
     4,
     "Launcher: Launcher.exe update refused: signature bad; the running launcher stays, and this "
     "update is not fetched again",
     {{"Launcher: Launcher.exe update refused", 1}},
     true},
    {"SignatureUnreachable",
     "the launcher's signature on a port that refuses connections",
     true,
     [](SessionLauncherUpdateTest&) {},
     "_Launcher.exe.sig",
     {},
     3,
     "Launcher: Launcher.exe update refused: signature not fetched (http://127.0.0.1:",
     {{"Launcher: Launcher.exe update refused", 1},
      {"Launcher: retry 1 of 2 in", 1},
      {"Launcher: retry 2 of 2 in", 1}}},
    {"RecordMissing",
     "the release record answered with 404",
     true,
     [](SessionLauncherUpdateTest& t) { fs::remove(t.Data() / "release.rec"); },
     nullptr,
     {},
     4,
     "Launcher: release.rec: no release record",
     kRecordRetries},
    {"RecordUnreachable",
     "the release record on a port that refuses connections",
     true,
     [](SessionLauncherUpdateTest&) {},
     "release.rec",
     {},
     3,
     "Couldn't connect to server",
     kRecordRetries},
};

TEST_P(SessionLauncherUpdateTest, EndsWithItsStatusAndCauseSaidOnce) {
  const Case& c = GetParam();
  for (const char* name : {"k1", "k2"}) {
    if (!c.signedTree) break;
    const patch_publish::ToolRun run = RunPublisher("keygen --out '" + Key(name).string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  const std::string sign = c.signedTree ? "--sign-key '" + Key("k1").string() + ".key'" : "";
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true, sign));
  if (c.signedTree) {
    WriteFile(install() / "deployment.ini",
              "updatePublicKey=" + ReadFile(Key("k1").string() + ".pub"));
  }
  const std::string installed = ReadFile(install() / "Launcher.exe");
  // The server publishes a new launcher.
  fs::copy_file(RIGHT_ZONE_LAUNCHER, launcher(), fs::copy_options::overwrite_existing);
  Publish(sign);
  c.damage(*this);
  const testing_support::RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  if (c.refused != nullptr) {
    const std::string path =
        "/" + fs::relative(DataDir(), root()).generic_string() + "/" + c.refused;
    redirecting_.AddRedirect(path, refusing.address() + "/");
    ASSERT_TRUE(redirecting_.Start(root())) << redirecting_.Error();
    const patch_publish::ToolRun record =
        RunPublisher("server-record --server " + redirecting_.Address() +
                     " --remote-folder release --pack-mode 1 --out '" +
                     (install() / "UpgradeClient.bin").string() + "'");
    ASSERT_EQ(record.exitCode, 0) << record.output;
  }

  std::vector<std::string> arguments = {"--headless", "-noreborn"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const int status = WaitLauncher(SpawnLauncher(arguments));
  const std::string output = ReadFile(install() / "launcher.out");
  EXPECT_EQ(status, c.status) << output;
  const size_t last = output.rfind("Launcher: ");
  ASSERT_NE(last, std::string::npos) << output;
  const std::string lastLine = output.substr(last, output.find('\n', last) - last);
  EXPECT_NE(lastLine.find(c.cause), std::string::npos) << lastLine << "\n" << output;
  for (const auto& [line, times] : c.counted) {
    EXPECT_EQ(testing_support::Count(output, line), times) << line << "\n" << output;
  }
  EXPECT_EQ(output.find("Finished checking for updates!"), std::string::npos) << output;
  EXPECT_EQ(output.find("completed"), std::string::npos) << output;
  EXPECT_NE(output.find(", failed\n"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(install() / "Launcher.exe"), installed);
  EXPECT_FALSE(fs::exists(install() / "restarted.txt"));
  EXPECT_EQ(fs::exists(install() / "RefusedLauncher.txt"), c.keptRefused);
}

INSTANTIATE_TEST_SUITE_P(Failures, SessionLauncherUpdateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace patch_session
