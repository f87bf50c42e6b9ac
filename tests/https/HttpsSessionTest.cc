// Whole patch sessions over HTTPS: a tree published by patch-publish, served by nginx with a
// certificate of the test's own authority, installed by the engine in this process and by the
// built Launcher.exe with "deployment.ini" beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/https/DeploymentScope.h"
#include "tests/https/TestAuthority.h"
#include "tests/patch_session/SessionFixture.h"

namespace https_test {
namespace {

namespace fs = std::filesystem;
using patch_publish::Count;
using patch_publish::ReadFile;

class HttpsSessionTest : public patch_session::SessionFixture {
 protected:
  // Serves the published tree over HTTPS only, with a certificate for 127.0.0.1.
  void SetUpHttpsSession(bool builtLauncher) {
    IssuedCertificate server;
    ASSERT_TRUE(authority_.Create(temp_.path() / "ca", "Launcher Test CA")) << authority_.Error();
    ASSERT_TRUE(
        authority_.Issue("server", "IP:127.0.0.1,DNS:localhost", kLongAgo, kFarAhead, &server))
        << authority_.Error();
    http_.SetTls(server.certificate, server.key);
    ASSERT_NO_FATAL_FAILURE(SetUpSession(false, builtLauncher));
  }

  // The names of the listed files that would be loose files in the install folder.
  std::vector<fs::path> LooseFiles() const {
    std::vector<fs::path> paths;
    for (const patch_publish::ListEntry& entry : ExpectedMergedList()) {
      if (entry.name == "Launcher.exe" || entry.name == "map\\map.nif") continue;
      std::string relative = entry.name;
      for (char& c : relative) c = c == '\\' ? '/' : c;
      paths.push_back(install() / relative);
    }
    return paths;
  }

  TestAuthority authority_;
};

TEST_F(HttpsSessionTest, EngineInstallsOverHttps) {
  ASSERT_NO_FATAL_FAILURE(SetUpHttpsSession(false));
  const DeploymentScope deployment(true, authority_.Certificate().string());
  const patch_session::EngineRun run = RunEngine();
  EXPECT_TRUE(run.completed) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
  // The server speaks nothing but TLS: every file it logged came over HTTPS.
  EXPECT_FALSE(FetchedSinceLast().empty());
  EXPECT_NE(Report().find("HTTP https://" + http_.Address() + "/"), std::string::npos) << Report();
  // HTTP/2: the start's files over one connection, the packages as streams of another.
  const std::vector<uint64_t> connections = http_.Connections();
  EXPECT_LE(std::set<uint64_t>(connections.begin(), connections.end()).size(), 2u);
}

// Each run starts from what the one before left: the failing ones install nothing, the last
// one, with the authority as caFile beside the launcher, installs everything.
TEST_F(HttpsSessionTest, LauncherVerifiesTheServerBeforeInstallingAnything) {
  ASSERT_NO_FATAL_FAILURE(SetUpHttpsSession(true));
  fs::copy_file(authority_.Certificate(), install() / "test-ca.pem");
  const std::string tls = http_.Address() + ": no trusted TLS connection: ";
  struct Case {
    const char* what;
    std::string deployment;
    int exitCode;
    std::vector<std::string> said;  // each once in the output
    // The cause, never repeated per attempt: once on the status line, once on standard error.
    std::string cause;
  };
  const Case cases[] = {
      {"no caFile: the system's store does not know the authority",
       "httpsTransport=1\n",
       3,
       {},
       tls + "SSL certificate problem: unable to get local issuer certificate"},
      {"a caFile that is not there",
       "httpsTransport=1\ncaFile=missing.pem\n",
       3,
       {"Launcher: caFile " + (install() / "missing.pem").string() +
        ": No such file or directory; HTTPS transfers will fail verification\n"},
       tls + "error setting certificate file"},
      {"the authority as caFile, relative to the launcher's folder",
       "httpsTransport=1\ncaFile=test-ca.pem\n",
       0,
       {"Finished checking for updates!\n"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    patch_publish::WriteFile(install() / "deployment.ini", c.deployment);
    fs::remove(install() / "launcher.out");
    EXPECT_EQ(WaitLauncher(SpawnLauncher({"--headless", "--retries", "0"})), c.exitCode);
    const std::string output = ReadFile(install() / "launcher.out");
    for (const std::string& text : c.said) EXPECT_EQ(Count(output, text), 1u) << output;
    if (!c.cause.empty()) {
      EXPECT_EQ(Count(output, c.cause), 2u) << output;
      EXPECT_NE(output.find("Not up to date: https://"), std::string::npos) << output;
    }
    if (c.exitCode == 0) {
      EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
      continue;
    }
    for (const fs::path& path : LooseFiles()) EXPECT_FALSE(fs::exists(path)) << path;
  }
}

}  // namespace
}  // namespace https_test
