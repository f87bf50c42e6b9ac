// The HTTPS transport against real nginx servers on 127.0.0.1 holding certificates of a test
// authority made here: what verifies is fetched, every other certificate fails the attempt
// with a TLS cause that names the host, nothing is stored, and nothing falls back to plain
// HTTP or FTP, not even by a redirect.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "patch/CDownloadClient.h"
#include "patch/SessionResult.h"
#include "report/ErrorReport.h"
#include "tests/https/DeploymentScope.h"
#include "tests/https/TestAuthority.h"
#include "tests/support/FileContents.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LetterPattern.h"
#include "tests/support/RecordingPatchHost.h"
#include "tests/support/TempFolder.h"

namespace https_test {
namespace {

namespace fs = std::filesystem;
using patch::CauseKind;
using patch::CDownloadClient;
using testing_support::HttpServer;

const std::string kSmall = testing_support::Pattern(5000, 3);

// One client that makes a single attempt and records why it gave up. The handle is set up for
// FTP first, as a session's is: the first transfer must be an HTTPS one all the same.
struct Rig {
  Rig(const std::string& server, int connectMode) {
    settings.connectMode = connectMode;
    settings.connectTimeout = 5;
    settings.timeout = 30;
    client.SetServer(core::ToWide(server), u"release");
    client.SetVersionDir(u"/1.0.0.1");
    client.SetRetryPause(std::chrono::milliseconds(0));
    client.SetRetryLimit(0);
    client.SetResult(&result);
    CDownloadClient::m_UseFtp = true;
    client.SetupCurl();
  }

  std::atomic<bool> stop{false};
  testing_support::RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  patch::SessionResult result;
  CDownloadClient client{stop, host, settings};
};

class HttpsDownloadTest : public testing::Test {
 protected:
  enum class Server { kTrusted, kOtherHost, kExpired, kPlain };

  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "https-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = new fs::path(pattern);
    testing_support::WriteFile(*work_ / "served" / "release" / "1.0.0.1" / "data" / "_small.dat",
                               kSmall);
    authority_ = new TestAuthority;
    TestAuthority stranger;
    IssuedCertificate trusted, otherHost, expired;
    if (!authority_->Create(*work_ / "ca", "Launcher Test CA") ||
        !authority_->Issue("trusted", "IP:127.0.0.1,DNS:localhost", kLongAgo, kFarAhead,
                           &trusted) ||
        !authority_->Issue("other-host", "DNS:other.example", kLongAgo, kFarAhead, &otherHost) ||
        !authority_->Issue("expired", "IP:127.0.0.1,DNS:localhost", kLongAgo, kStillLongAgo,
                           &expired)) {
      startError_ = authority_->Error();
      return;
    }
    if (!stranger.Create(*work_ / "stranger", "Another CA")) {
      startError_ = stranger.Error();
      return;
    }
    strangerCa_ = new fs::path(stranger.Certificate());
    // The plain server first: the trusted one redirects to it.
    const IssuedCertificate* tls[] = {&trusted, &otherHost, &expired, nullptr};
    for (int i = 3; i >= 0; --i) {
      servers_[i] = new HttpServer;
      if (tls[i] != nullptr) servers_[i]->SetTls(tls[i]->certificate, tls[i]->key);
      if (i == static_cast<int>(Server::kTrusted)) {
        servers_[i]->AddRedirect("/to-plain/", "http://" + Of(Server::kPlain).Address() + "/");
        servers_[i]->AddRedirect("/to-self/", "/");
      }
      if (!servers_[i]->Start(*work_ / "served")) startError_ += "nginx: " + servers_[i]->Error();
    }
  }

  static void TearDownTestSuite() {
    for (HttpServer*& server : servers_) {
      delete server;
      server = nullptr;
    }
    delete authority_;
    delete strangerCa_;
    fs::remove_all(*work_);
    delete work_;
  }

  void SetUp() override {
    ASSERT_TRUE(startError_.empty()) << startError_;
    fs::remove("UpgradeErrorReport.txt");
    report::ResetBannersForTest();
  }

  // A repeat count still pending would be written at the process's end, into whatever folder
  // is the working one then.
  void TearDown() override { report::ResetBannersForTest(); }

  static HttpServer& Of(Server server) { return *servers_[static_cast<int>(server)]; }

  static fs::path* work_;
  static TestAuthority* authority_;
  static fs::path* strangerCa_;
  static HttpServer* servers_[4];
  static std::string startError_;
  testing_support::TempFolder folder_;
};

fs::path* HttpsDownloadTest::work_ = nullptr;
TestAuthority* HttpsDownloadTest::authority_ = nullptr;
fs::path* HttpsDownloadTest::strangerCa_ = nullptr;
HttpServer* HttpsDownloadTest::servers_[4] = {};
std::string HttpsDownloadTest::startError_;

// Whether a logged request after the first `from` lines was answered with the file.
bool Served(const std::vector<std::string>& requests, size_t from) {
  for (size_t i = from; i < requests.size(); ++i) {
    if (requests[i].size() >= 4 && requests[i].compare(requests[i].size() - 4, 4, " 200") == 0) {
      return true;
    }
  }
  return false;
}

TEST_F(HttpsDownloadTest, FetchesOnlyFromAServerThatVerifies) {
  enum class Ca { kTestAuthority, kNone, kStranger, kUnreadable };
  struct Case {
    const char* what;
    Server server;
    const char* host;
    const char* path;  // of the server record, after the port
    Ca ca;
    const char* words;  // libcurl's, in the cause; nullptr: the file is fetched
    const char* kind = "no trusted TLS connection: ";  // the cause's, after "host:port: "
  };
  const Case cases[] = {
      {"the test authority given as caFile", Server::kTrusted, "127.0.0.1", "", Ca::kTestAuthority,
       nullptr},
      {"the same by host name", Server::kTrusted, "localhost", "", Ca::kTestAuthority, nullptr},
      {"no caFile: the system's store does not know the test authority", Server::kTrusted,
       "127.0.0.1", "", Ca::kNone,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"a caFile of another authority", Server::kTrusted, "127.0.0.1", "", Ca::kStranger,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"a caFile that cannot be read", Server::kTrusted, "127.0.0.1", "", Ca::kUnreadable,
       "error setting certificate file"},
      {"a certificate for another host name", Server::kOtherHost, "127.0.0.1", "",
       Ca::kTestAuthority, "no alternative certificate subject name matches"},
      {"the same by host name", Server::kOtherHost, "localhost", "", Ca::kTestAuthority,
       "no alternative certificate subject name matches"},
      {"an expired certificate", Server::kExpired, "127.0.0.1", "", Ca::kTestAuthority,
       "SSL certificate problem: certificate has expired"},
      {"a plain HTTP server: no request in the clear", Server::kPlain, "127.0.0.1", "",
       Ca::kTestAuthority, "wrong version number"},
      {"a redirect on the same server", Server::kTrusted, "127.0.0.1", "/to-self",
       Ca::kTestAuthority, nullptr},
      {"a redirect to plain HTTP is not followed", Server::kTrusted, "127.0.0.1", "/to-plain",
       Ca::kTestAuthority, "Protocol \"http\" not supported", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string caFile = c.ca == Ca::kTestAuthority ? authority_->Certificate().string()
                               : c.ca == Ca::kStranger    ? strangerCa_->string()
                               : c.ca == Ca::kUnreadable  ? (*work_ / "missing.pem").string()
                                                          : std::string();
    const DeploymentScope deployment(true, caFile);
    HttpServer& server = Of(c.server);
    const std::string hostPort = c.host + (":" + std::to_string(server.Port()));
    const std::string address =
        "https://" + hostPort + c.path + "/release//1.0.0.1/data/_small.dat?";
    const size_t requestsBefore = server.Requests().size();
    const size_t plainBefore = Of(Server::kPlain).Requests().size();
    fs::remove("fetched.dat");
    Rig rig(hostPort + c.path, 1);

    const bool fetched = rig.client.Download(u"file", u"data/_small.dat", u"fetched.dat", 1);
    const patch::Cause cause = rig.result.Kept();
    if (c.words == nullptr) {
      EXPECT_TRUE(fetched) << patch::CauseText(cause);
      EXPECT_TRUE(testing_support::ReadFile("fetched.dat") == kSmall);
      const std::string report = testing_support::ReadFile("UpgradeErrorReport.txt");
      EXPECT_NE(report.find("HTTP " + address), std::string::npos) << report;
      // Its log line is awaited, so that it is not taken for a later case's.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!Served(server.Requests(), requestsBefore) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(Served(server.Requests(), requestsBefore));
      continue;
    }
    EXPECT_FALSE(fetched);
    // Nothing stored: the local file holds no byte of the answer.
    EXPECT_TRUE(!fs::exists("fetched.dat") || fs::file_size("fetched.dat") == 0);
    EXPECT_EQ(cause.kind, CauseKind::kServer);
    EXPECT_EQ(patch::ExitStatusOf(cause.kind), patch::ExitStatus::kServer);
    EXPECT_EQ(cause.what.rfind(address, 0), 0u) << cause.what;
    EXPECT_EQ(cause.detail.rfind(hostPort + ": " + c.kind, 0), 0u) << cause.detail;
    EXPECT_NE(cause.detail.find(c.words), std::string::npos) << cause.detail;
    // No request reached the plain server.
    const std::vector<std::string> plain = Of(Server::kPlain).Requests();
    for (size_t i = plainBefore; i < plain.size(); ++i) {
      EXPECT_EQ(plain[i].rfind("GET ", 0), std::string::npos) << plain[i];
    }
  }
}

// "Connect_Mode" never picks FTP with HTTPS, whatever the retry: every mode fetches over
// HTTPS, and the transport stays HTTP through any run of retries.
TEST_F(HttpsDownloadTest, ConnectModeNeverLeavesHttps) {
  const DeploymentScope deployment(true, authority_->Certificate().string());
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE("Connect_Mode=" + std::to_string(mode));
    fs::remove("fetched.dat");
    Rig rig(Of(Server::kTrusted).Address(), mode);
    ASSERT_TRUE(rig.client.Download(u"file", u"data/_small.dat", u"fetched.dat", 1))
        << patch::CauseText(rig.result.Kept());
    EXPECT_EQ(testing_support::ReadFile("fetched.dat"), kSmall);
    bool current = true;
    for (int retries = 0; retries <= 25; ++retries) {
      current = rig.client.ChooseTransport(retries, current);
      EXPECT_FALSE(current) << "retry " << retries;
    }
  }
}

}  // namespace
}  // namespace https_test
