// The launch report with the HTTPS transport: it goes to the log server's HTTPS address and
// only to a server that verifies, as the patch requests do, against nginx on 127.0.0.1 with a
// certificate of the test's own authority.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Deployment.h"
#include "report/ErrorReport.h"
#include "report/LaunchReport.h"
#include "report/VerifiedTls.h"
#include "tests/https/TestAuthority.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempFolder.h"

namespace https_test {
namespace {

constexpr char kKey[] = "k3y0k3y1k3y2k3y3k3y4k3y5k3y6k3y7";

TEST(HttpsAddress, SchemeByAddress) {
  const struct {
    const char* address;
    const char* https;
  } cases[] = {
      {"http://logs.example/in", "https://logs.example/in"},
      {"HTTP://logs.example:8080/", "https://logs.example:8080/"},
      {"https://logs.example/", "https://logs.example/"},
      {"logs.example/in", "https://logs.example/in"},
      {"ftp://logs.example/", "ftp://logs.example/"},  // refused by the HTTPS-only rule
      {"", "https://"},
  };
  for (const auto& c : cases) EXPECT_EQ(report::HttpsAddress(c.address), c.https) << c.address;
}

class LaunchReportHttps : public testing::Test {
 protected:
  void SetUp() override {
    report::ResetBannersForTest();
    saved_ = core::Deployment();
    IssuedCertificate server;
    ASSERT_TRUE(authority_.Create(temp_.path() / "ca", "Launcher Test CA")) << authority_.Error();
    ASSERT_TRUE(
        authority_.Issue("server", "IP:127.0.0.1,DNS:localhost", kLongAgo, kFarAhead, &server))
        << authority_.Error();
    tls_.SetTls(server.certificate, server.key);
    ASSERT_TRUE(tls_.Start(temp_.path())) << tls_.Error();
  }
  void TearDown() override { core::SetDeployment(saved_); }

  void Configure(const std::string& caFile) {
    core::DeploymentSettings settings = saved_;
    settings.launchLogServer = "http://" + tls_.Address() + "/log";
    settings.launchLogKey = kKey;
    settings.httpsTransport = true;
    settings.caFile = caFile;
    core::SetDeployment(settings);
  }
  std::string Report() const {
    return temp_.Exists("UpgradeErrorReport.txt") ? temp_.Read("UpgradeErrorReport.txt") : "";
  }

  testing_support::TempFolder temp_;
  TestAuthority authority_;
  testing_support::HttpServer tls_;
  core::DeploymentSettings saved_;
};

// The server speaks TLS only: a report reaches it only over verified HTTPS, and one that does
// not verify is said as failed, with the HTTPS address. nginx logs a request after answering
// it, so the log is read once the verified report's line is there; a report sent before over
// another transport would have left its line (a 400 for plain HTTP) ahead of it.
TEST_F(LaunchReportHttps, GoesOverVerifiedTlsOnly) {
  const struct {
    const char* what;
    bool trustAuthority;
    bool sent;
  } cases[] = {
      {"the system's store alone does not know the authority", false, false},
      {"the authority as caFile", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(c.trustAuthority ? authority_.Certificate().string() : "");
    report::SendLaunchLog(u"inst", u"US");
    const std::string said = std::string(c.sent ? "Send LaunchLog OK" : "Send LaunchLog Failed") +
                             " [https://" + tls_.Address() + "/log?mark=001&log=I&";
    EXPECT_NE(Report().find(said), std::string::npos) << Report();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tls_.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<std::string> requests = tls_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET /log?mark=001&log=I&", 0), 0u) << requests[0];
  EXPECT_EQ(Report().find(kKey), std::string::npos) << "the key is never written";
}

}  // namespace
}  // namespace https_test
