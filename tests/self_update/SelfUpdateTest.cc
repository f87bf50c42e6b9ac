// The launcher's self-update against a tree published by patch-publish and served by a real
// nginx on 127.0.0.1: the published launchers are small executables carrying a version label
// for the launcher's zone or for another one.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LauncherMod.h"
#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/FileListMap.h"
#include "patch/LauncherSignature.h"
#include "patch/SelfUpdate.h"
#include "patch/VersionAndLists.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRestart.h"
#include "report/ErrorReport.h"
#include "tests/patch_publish/PublishFixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RecordingPatchHost.h"

namespace self_update {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::RunPublisher;

// Differs from both published launchers, so comparing the file's bytes shows whether it was
// replaced.
constexpr char kOldLauncher[] = "the installed launcher";

// Writes `bytes` to `path`, relative paths below the working folder.
void Put(const fs::path& path, const std::string& bytes) {
  patch_publish::WriteFile(fs::absolute(path), bytes);
}

// The installed launcher differs from the entry: size, then CRC-32C of the whole file.
bool LooseFileDiffers(const patch::FILELIST& entry) {
  const std::string path = core::ToNarrow(entry.name.View());
  std::error_code ec;
  // A missing file, or an error while asking, counts as different. The size is compared first, so
  // the file is read only when its length already matches.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != uint64_t(entry.size)) {
    return true;
  }
  uint32_t crc = 0;
  // A failed read is reported as different too, so an unreadable launcher never passes for the
  // current one.
  return core::CCrc32().Crc32cFile(path, &crc) != core::CCrc32::kFileOk || crc != entry.crc;
}

// One launcher session up to the self-update, in its own install folder, which becomes the
// working folder: the old launcher is installed and the server's lists are loaded.
struct Session {
  Session(const fs::path& folder, const std::string& server, bool installOld) {
    fs::create_directories(folder);
    fs::current_path(folder);
    if (installOld) Put("Launcher.exe", kOldLauncher);
    Put("GameDataFileList_old.txt", "");
    report::ResetBannersForTest();
    patch::g_OldFileList.Clear();
    settings.connectMode = 1;
    settings.connectTimeout = 2;
    settings.timeout = 20;
    patch::CDownloadClient::m_UseFtp = false;
    client.SetServer(core::ToWide(server), u"release");
    client.SetRetryPause(std::chrono::milliseconds(0));
    client.SetupCurl();
    update.SetExec([this](const std::string& path, const std::vector<std::string>& argv) {
      execs.push_back({path, argv});
      return EPERM;
    });
    update.SetEndProcess([this](int code) { endCodes.push_back(code); });
    loaded = steps.GetVersion() && steps.LoadFileLists();
  }
  std::string Report() const { return ReadFile("UpgradeErrorReport.txt"); }
  const patch::FILELIST& Listed() const { return *patch::g_NewFileList.Find(u"launcher.exe"); }

  // Members are built in this order and destroyed in reverse. The client is built from the first
  // three, and the steps and the update from the client, so these declarations cannot be reordered
  // freely.
  std::atomic<bool> stop{false};
  testing_support::RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  patch::CDownloadClient client{stop, host, settings};
  pack::PackCtrl pack;
  patch::VersionAndLists steps{client, host, pack, stop, [] { return false; }, [] { return 0; }};
  patch::SelfUpdate update{client, host, pack, stop, LooseFileDiffers};
  struct Exec {
    std::string path;
    std::vector<std::string> argv;
  };
  std::vector<Exec> execs;
  std::vector<int> endCodes;
  bool loaded = false;
};

class SelfUpdateTest : public patch_publish::PublishFixture {
 protected:
  void SetUp() override { saved_ = core::Deployment(); }
  // Puts back the settings that SetKey may have changed, so a key does not reach the next test,
  // and leaves the install folder of the last session.
  void TearDown() override {
    core::SetDeployment(saved_);
    fs::current_path(temp_.path());
  }

  // Publishes `launcher` as the new launcher and serves the tree.
  void PublishLauncher(const char* launcher, const std::string& extra = "") {
    // The parameter hides the fixture's launcher(), hence `this->`. A second publish in the same
    // test overwrites the first file.
    fs::copy_file(launcher, this->launcher(), fs::copy_options::overwrite_existing);
    Publish(extra);
    // The server is started once per test; later publishes only change the tree. A failed ASSERT
    // leaves this helper alone, not the calling test, and `served_` then stays false.
    if (!served_) {
      ASSERT_TRUE(http_.Start(root())) << http_.Error();
    }
    served_ = true;
  }
  // A session in install folder `name`; `installOld` puts the old launcher there first.
  std::unique_ptr<Session> Open(const std::string& name, bool installOld = true) {
    auto session = std::make_unique<Session>(temp_.path() / name, http_.Address(), installOld);
    EXPECT_TRUE(session->loaded);
    return session;
  }
  fs::path Package() const { return DataDir() / "_Launcher.exe"; }
  void SetKey(const std::string& text) {
    // Changes a copy of the current settings, so everything but the key is kept.
    core::DeploymentSettings settings = core::Deployment();
    settings.updatePublicKey = text;
    core::SetDeployment(settings);
  }

  core::DeploymentSettings saved_;
  testing_support::HttpServer http_;
  bool served_ = false;
};

TEST_F(SelfUpdateTest, ReplacesTheLauncherAndRestartsWithNoreborn) {
  PublishLauncher(RIGHT_ZONE_LAUNCHER);
  auto session = Open("install");
  const patch::FILELIST listed = session->Listed();

  const patch::SelfUpdate::Result result = session->update.Run();
  EXPECT_TRUE(result.restart);
  EXPECT_EQ(result.state, patch::SessionState::kOk);
  EXPECT_EQ(ReadFile("Launcher.exe"), ReadFile(RIGHT_ZONE_LAUNCHER));
  EXPECT_EQ(fs::status("Launcher.exe").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(platform::GetPathInfo("Launcher.exe").writeTime, listed.time);
  const patch::FILELIST* recorded = patch::g_OldFileList.Find(u"launcher.exe");
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->crc, listed.crc);
  EXPECT_NE(session->Report().find("Launcher.exe update is not signed"), std::string::npos);
  // Written beside the target and renamed over it: nothing else is left in the folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().rfind("Launcher.exe.", 0), std::string::npos)
        << entry.path();
  }
  EXPECT_TRUE(session->host.MessageBoxes().empty());

  // The restart drops the old list (so the next session compares every file) and replaces
  // the process with the new launcher, the same arguments behind "-noreborn".
  EXPECT_EQ(session->update.Restart({"-a ", "acct", "-steam"}), EPERM);
  ASSERT_EQ(session->execs.size(), 1u);
  EXPECT_EQ(fs::canonical(session->execs[0].path), fs::canonical("Launcher.exe"));
  EXPECT_EQ(session->execs[0].argv,
            (std::vector<std::string>{"Launcher.exe", "-noreborn", "-a ", "acct", "-steam"}));
  EXPECT_FALSE(fs::exists("GameDataFileList_old.txt"));
  EXPECT_NE(session->Report().find("restart failed"), std::string::npos);

  // The next session finds the launcher current and fetches nothing.
  auto again = Open("install", false);
  fs::remove("new_gamedata/_Launcher.exe");
  again->update.SetExec(nullptr);
  const patch::SelfUpdate::Result second = again->update.Run();
  EXPECT_FALSE(second.restart);
  EXPECT_EQ(second.state, patch::SessionState::kOk);
  EXPECT_FALSE(fs::exists("new_gamedata/_Launcher.exe"));
}

TEST_F(SelfUpdateTest, RestartReplacesTheProcessKeepingItsExitStatus) {
  PublishLauncher(RIGHT_ZONE_LAUNCHER);
  auto session = Open("install");
  ASSERT_TRUE(session->update.Run().restart);
  // A second SelfUpdate on the same client, host and pack but without the recorders, so its
  // Restart really replaces the process.
  patch::SelfUpdate real(session->client, session->host, session->pack, session->stop,
                         LooseFileDiffers);
  // The exec has to happen in a child, because it would otherwise replace the test program itself.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The arguments this process was given, as the session passes them.
    real.Restart(platform::ProcessArguments());
    // Leaves without running exit handlers or the rest of the tests in the child. 99 cannot be
    // confused with the 7 of the new launcher.
    _exit(99);  // only when the exec failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Exec keeps the process id, so the parent waits for the child it forked and gets the exit code
  // of the program that took its place.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);  // the new launcher's
  std::string expected = "Launcher.exe\n-noreborn\n";
  const std::vector<std::string> argv = testing::internal::GetArgvs();
  // Starts at 1 because the test program's own name is replaced by "Launcher.exe", already in the
  // expected text.
  for (size_t i = 1; i < argv.size(); ++i) expected += argv[i] + "\n";
  // The working folder survives the exec, so the new launcher writes this file into the install
  // folder, where it is read back.
  EXPECT_EQ(ReadFile("restarted.txt"), expected);
}

TEST_F(SelfUpdateTest, WrongZoneEndsTheProcessBeforeReplacingAnything) {
  PublishLauncher(WRONG_ZONE_LAUNCHER);
  auto session = Open("install");
  const patch::SelfUpdate::Result result = session->update.Run();
  EXPECT_FALSE(result.restart);
  EXPECT_EQ(session->endCodes, std::vector<int>{0});
  const auto boxes = session->host.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Wrong Zone Version");
  EXPECT_EQ(boxes[0].caption, "--Upgrade--Self close");
  EXPECT_EQ(ReadFile("Launcher.exe"), kOldLauncher);
  EXPECT_TRUE(fs::exists("GameDataFileList_old.txt"));
}

// Each failure leaves the installed launcher as it was, asks for no restart and lets the
// session go on, with the engine's state, report line and the run's cause.
TEST_F(SelfUpdateTest, FailuresLeaveTheLauncherAndTheSessionGoesOn) {
  PublishLauncher(RIGHT_ZONE_LAUNCHER);
  const std::string package = ReadFile(Package());
  struct Case {
    const char* what;
    std::function<void()> damage;  // run in the install folder, lists loaded
    patch::SessionState state;
    const char* reportLine;  // nullptr: none expected
    patch::CauseKind cause;  // the run's cause the update gives
    bool targetIsFolder = false;
  };
  const Case kCases[] = {
      {"target cannot be overwritten (a folder holds its name)",
       [] {
         fs::remove("Launcher.exe");
         Put("Launcher.exe/inside", "x");
       },
       patch::SessionState::kOk, "Launcher.exe copy fail.", patch::CauseKind::kFailed, true},
      {"damaged package", [&] { Put(Package(), "not a package"); },
       patch::SessionState::kUnpackFailed, nullptr, patch::CauseKind::kBadData},
      {"another file's package",
       [&] {
         fs::copy_file(DataDir() / "_Game.bin", Package(), fs::copy_options::overwrite_existing);
       },
       patch::SessionState::kChecksum, nullptr, patch::CauseKind::kBadData},
      {"no launcher in the list", [] { patch::g_NewFileList.Clear(); },
       patch::SessionState::kLauncherMissing, nullptr, patch::CauseKind::kNone},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto session = Open("install" + std::to_string(++n));
    c.damage();
    const patch::SelfUpdate::Result result = session->update.Run();
    EXPECT_FALSE(result.restart);
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(result.cause.kind, c.cause) << patch::CauseText(result.cause);
    EXPECT_TRUE(session->endCodes.empty());
    if (c.targetIsFolder) {
      EXPECT_TRUE(fs::is_directory("Launcher.exe"));
    } else {
      EXPECT_EQ(ReadFile("Launcher.exe"), kOldLauncher);
    }
    EXPECT_EQ(patch::g_OldFileList.Find(u"launcher.exe"), nullptr);
    if (c.reportLine) {
      EXPECT_NE(session->Report().find(c.reportLine), std::string::npos) << session->Report();
    }
    if (c.state == patch::SessionState::kChecksum) {
      // "%u:%u": listed and computed CRC; the unpacked file is gone.
      const std::string line = std::to_string(session->Listed().crc) + ":";
      EXPECT_NE(session->Report().find(line), std::string::npos) << session->Report();
      EXPECT_FALSE(fs::exists("new_gamedata/Launcher.exe"));
    }
    if (c.state == patch::SessionState::kLauncherMissing) {
      const auto boxes = session->host.MessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Important file miss");
      EXPECT_EQ(boxes[0].caption, "Upgrade Error");
    }
    Put(Package(), package);
  }
}

// Drops the line ends of a key file, so the bare key can be put into the settings and into Base64.
std::string KeyText(const fs::path& path) {
  std::string text = ReadFile(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Turns a hex public key into the base64 form that ParsePublicKey also accepts. The result of
// DecodeKey is dereferenced unchecked, so the input must be a valid key.
std::string Base64(const std::string& hex) {
  const std::optional<std::string> bytes = patch::DecodeKey(hex, patch::kPublicKeyBytes);
  std::string text(
      sodium_base64_ENCODED_LEN(patch::kPublicKeyBytes, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes->data()),
                    bytes->size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium includes the closing NUL, which must not become part of the
  // text. For 32 bytes that is 45, leaving 44 characters.
  text.pop_back();
  return text;
}

// With a public key configured the published launcher needs its signature.
TEST_F(SelfUpdateTest, SignatureDecidesWhenAKeyIsConfigured) {
  MakeKeys({"mine", "other"});
  const fs::path keys = Key("mine").parent_path();
  EXPECT_EQ(fs::status(keys / "mine.key").permissions() & fs::perms::others_read, fs::perms::none);
  // A publish that cannot sign fails before version.txt names it.
  patch_publish::WriteFile(in() / "bare" / "ok.txt", "x");
  patch_publish::WriteFile(keys / "broken.key", "# no key here\nnot a key\n");
  struct Refusal {
    const char* key;
    const char* launcher;
    const char* error;
  } const kRefusals[] = {
      {"broken.key", " --launcher '" RIGHT_ZONE_LAUNCHER "'", "not an Ed25519 secret key file"},
      {"mine.key", "", "no launcher package to sign"},
  };
  for (const Refusal& r : kRefusals) {
    const patch_publish::ToolRun run = RunPublisher(
        "--game '" + (in() / "bare").string() + "' --out '" + (temp_.path() / "unsigned").string() +
        "' --sign-key '" + (keys / r.key).string() + "'" + r.launcher);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(r.error), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(temp_.path() / "unsigned/release/CompressionGameData/version.txt"));
  }

  PublishLauncher(RIGHT_ZONE_LAUNCHER, "--sign-key '" + (keys / "mine.key").string() + "'");
  const fs::path signature = DataDir() / "_Launcher.exe.sig";
  const std::string good = ReadFile(signature);
  const std::string publicKey = KeyText(keys / "mine.pub");
  const auto signWith = [&](const char* key, const std::string& message) {
    const auto secret = patch::ParseSecretKeyFile(ReadFile(keys / key));
    return patch::SignatureText(
        std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()), *secret);
  };

  struct Case {
    const char* what;
    std::string key;
    std::function<void()> change;
    bool applied;
    const char* reportLine;
  };
  const Case kCases[] = {
      {"valid", publicKey, [] {}, true, nullptr},
      {"valid, key in base64", Base64(publicKey), [] {}, true, nullptr},
      // nginx answers with its own 404 page, which the download takes for the file.
      {"missing", publicKey, [&] { fs::remove(signature); }, false, "update refused: signature"},
      {"by another key", publicKey,
       [&] { Put(signature, signWith("other.key", ReadFile(Package()))); }, false, "signature bad"},
      {"of other bytes", publicKey, [&] { Put(signature, signWith("mine.key", "other bytes")); },
       false, "signature bad"},
      {"not a signature", publicKey, [&] { Put(signature, "zz\n"); }, false, "signature malformed"},
      {"configured key unreadable", "not a key", [] {}, false, "updatePublicKey is not a key"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetKey(c.key);
    c.change();
    auto session = Open("signed" + std::to_string(++n));
    const patch::SelfUpdate::Result result = session->update.Run();
    EXPECT_EQ(result.restart, c.applied);
    EXPECT_EQ(result.state, c.applied ? patch::SessionState::kOk : patch::SessionState::kChecksum);
    EXPECT_EQ(ReadFile("Launcher.exe"), c.applied ? ReadFile(RIGHT_ZONE_LAUNCHER) : kOldLauncher);
    if (c.reportLine) {
      EXPECT_NE(session->Report().find(c.reportLine), std::string::npos) << session->Report();
    }
    EXPECT_EQ(session->Report().find("not signed"), std::string::npos);
    EXPECT_FALSE(fs::exists("new_gamedata/_Launcher.exe.sig"));
    Put(signature, good);
  }
}

// Requests for the launcher's package itself (not its signature) in the server's log.
size_t PackageRequests(const testing_support::HttpServer& http) {
  size_t count = 0;
  for (const std::string& line : http.Requests()) {
    if (line.find("/_Launcher.exe") != std::string::npos &&
        line.find(".sig") == std::string::npos) {
      ++count;
    }
  }
  return count;
}

// A refused update is the session's notice and cause (said by the session, once: the update
// itself prints none of it), and the same published launcher is not fetched again until the
// server publishes another or the operator configures another key; the signature's attempts
// count as retries.
TEST_F(SelfUpdateTest, ARefusedUpdateIsSaidOnceAndNotFetchedAgain) {
  MakeKeys({"mine", "other"});
  const fs::path keys = Key("mine").parent_path();
  const std::string signKey = "--sign-key '" + (keys / "mine.key").string() + "'";
  PublishLauncher(RIGHT_ZONE_LAUNCHER, signKey);
  const fs::path console = temp_.path() / "console.txt";
  const std::string refusedFile = (temp_.path() / "refusing" / "RefusedLauncher.txt").string();

  struct Step {
    const char* what;
    const char* key;               // the configured key's file
    std::function<void()> before;  // on the server, before the start
    bool fetched;                  // the package is downloaded in this start
    const char* notice;            // the start of its console line, or "" when applied
  };
  const Step kSteps[] = {
      {"another key refuses", "other.pub", [] {}, true,
       "Launcher: Launcher.exe update refused: signature bad; the running launcher stays, and "
       "this update is not fetched again\n"},
      {"the next start remembers", "other.pub", [] {}, false,
       "Launcher: Launcher.exe update refused before (signature bad): not fetched again until "
       "the server publishes another\n"},
      // The operator signs the same launcher again, with the key the launchers have.
      {"signed again", "other.pub",
       [&] {
         const std::string bytes = ReadFile(Package());
         const auto secret = patch::ParseSecretKeyFile(ReadFile(keys / "other.key"));
         Put(DataDir() / "_Launcher.exe.sig",
             patch::SignatureText(
                 std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), *secret));
       },
       true, ""},
      {"a new publish is fetched", "other.pub",
       [&] { PublishLauncher(WRONG_ZONE_LAUNCHER, signKey); }, true,
       "Launcher: Launcher.exe update refused: signature bad"},
      {"unsigned: the attempts count", "mine.pub",
       [&] { fs::remove(DataDir() / "_Launcher.exe.sig"); }, true,
       "Launcher: Launcher.exe update refused: signature missing"},
      {"the right key and signature", "mine.pub",
       [&] { PublishLauncher(RIGHT_ZONE_LAUNCHER, signKey + " --force"); }, true, ""},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.before();
    SetKey(KeyText(keys / step.key));
    const size_t before = PackageRequests(http_);
    std::FILE* out = std::fopen(console.c_str(), "w");
    ASSERT_NE(out, nullptr);
    patch::SelfUpdate::Result result;
    {
      auto session = Open("refusing");
      session->client.SetCauseStream(out);
      session->client.SetRetryLimit(4);
      result = session->update.Run();
    }
    std::fclose(out);
    const std::string said = ReadFile(console);
    EXPECT_EQ(PackageRequests(http_) - before, step.fetched ? 1u : 0u);
    if (*step.notice == '\0') {
      EXPECT_TRUE(result.restart);
      EXPECT_TRUE(result.notice.empty());
      EXPECT_FALSE(fs::exists(refusedFile));
      continue;
    }
    EXPECT_FALSE(result.restart);
    EXPECT_EQ(result.state, patch::SessionState::kChecksum);
    EXPECT_EQ(("Launcher: " + result.notice + "\n").rfind(step.notice, 0), 0u) << result.notice;
    EXPECT_EQ(result.cause.kind, patch::CauseKind::kBadData);
    EXPECT_EQ(patch::CauseText(result.cause), result.notice);
    EXPECT_EQ(said.find("Launcher.exe update"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(refusedFile));
    if (std::string(step.what).rfind("unsigned", 0) == 0) {
      // Three attempts: two retries, counted.
      EXPECT_EQ(testing_support::Count(said, "Launcher: retry 1 of 2 in"), 1u) << said;
      EXPECT_EQ(testing_support::Count(said, "Launcher: retry 2 of 2 in"), 1u) << said;
      EXPECT_EQ(said.find("of 4"), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace self_update
