// A launcher with an update key against a signed tree served by nginx on 127.0.0.1, changed
// as an attacker on the network path would change it: each change is refused with its cause
// before anything is installed (or, for one file, that file is not), and the next session
// against the good tree installs the release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/PackageCipherRule.h"
#include "patch/InstalledRelease.h"
#include "patch/LauncherSignature.h"
#include "patch/ListLine.h"
#include "patch/ReleaseRecord.h"
#include "patch/ReleaseRecordFormat.h"
#include "patch/ReleaseTrust.h"
#include "tests/patch_session/SessionFixture.h"
#include "tests/support/Crc32cForge.h"
#include "tests/support/Occurrences.h"
#include "tools/patch-publish/PreviousPublish.h"

namespace patch_session {
namespace {

constexpr const char* kRecordFile = patch::release_record_format::kFileName;

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::ReplaceServed;
using patch_publish::RunPublisher;
using patch_publish::ToolRun;
using patch_publish::WriteFile;

// What SetUpSession puts into the install folder; everything else a session wrote.
const char* const kInstallInputs[] = {"UpgradeClient.bin", "LauncherMod.ini", "Launcher.exe"};

std::string Package(const std::string& bytes, const std::u16string& name,
                    const char16_t* password) {
  std::vector<uint8_t> package;
  EXPECT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), name.c_str(), 0, password, 9,
                                 &package));
  return std::string(package.begin(), package.end());
}

class SessionSignedTest : public SessionFixture {
 protected:
  SessionSignedTest() : saved_(core::Deployment()) {
    // The kept release numbers go below the test's folder, never the user's.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    savedConfigHome_ = config != nullptr ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
    MakeKeys({"k1", "k2"});
  }
  void TearDown() override {
    core::SetDeployment(saved_);
    if (savedConfigHome_) {
      setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    SessionFixture::TearDown();
  }

  void TrustKey(const std::string& name) {
    core::DeploymentSettings settings = saved_;
    settings.updatePublicKey = ReadFile(Key(name).string() + ".pub");
    core::SetDeployment(settings);
  }
  // The install folder as SetUpSession left it: nothing installed.
  void ForgetInstall() {
    for (const fs::directory_entry& entry : fs::directory_iterator(install())) {
      const std::string name = entry.path().filename().string();
      if (std::find(std::begin(kInstallInputs), std::end(kInstallInputs), name) ==
          std::end(kInstallInputs)) {
        fs::remove_all(entry.path());
      }
    }
  }
  void SaveTree() { fs::copy(root(), saved(), fs::copy_options::recursive); }
  void RestoreTree() {
    fs::remove_all(root());
    fs::copy(saved(), root(), fs::copy_options::recursive);
  }
  fs::path saved() const { return temp_.path() / "saved"; }

  // The session refused `what` for `why` with bad data; it did not complete.
  static void ExpectRefused(const EngineRun& run, const std::string& what, const std::string& why) {
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.cause.kind, patch::CauseKind::kBadData) << patch::CauseText(run.cause);
    EXPECT_EQ(run.cause.what, what) << patch::CauseText(run.cause);
    EXPECT_NE(run.cause.detail.find(why), std::string::npos) << patch::CauseText(run.cause);
  }
  // The good tree served again: the next session installs it whole.
  void ExpectConverges() {
    RestoreTree();
    TrustKey("k1");
    const EngineRun run = RunEngine();
    EXPECT_TRUE(run.completed) << patch::CauseText(run.cause);
    EXPECT_EQ(run.cause.kind, patch::CauseKind::kNone) << patch::CauseText(run.cause);
    EXPECT_TRUE(Installed(kPackedNames));
  }

  // The copy of the kept release state outside the install folder.
  fs::path OutsideCopy() const {
    return patch::ReleaseTrust::OutsidePath(fs::canonical(install()).string());
  }

  const core::DeploymentSettings saved_;
  std::optional<std::string> savedConfigHome_;
};

TEST_F(SessionSignedTest, ASignedReleaseIsInstalledAndARoutineStartFetchesNothing) {
  SetUpSession(true, false, SignWith("k1"));
  TrustKey("k1");
  const EngineRun first = RunEngine();
  EXPECT_TRUE(first.completed) << patch::CauseText(first.cause);
  EXPECT_TRUE(Installed(kPackedNames));
  EXPECT_NE(Report().find("Signed release "), std::string::npos);
  const fs::path kept = install() / patch::InstalledRelease::kRecordCopy;
  const fs::path staged = install() / patch::InstalledRelease::kStagedCopy;
  EXPECT_EQ(ReadFile(kept), ReadFile(DataDir() / kRecordFile));
  EXPECT_FALSE(fs::exists(staged));
  FetchedSinceLast();
  const fs::file_time_type keptTime = fs::last_write_time(kept);
  const EngineRun again = RunEngine();
  EXPECT_TRUE(again.completed) << patch::CauseText(again.cause);
  EXPECT_TRUE(FetchedSinceLast().empty());
  // The same record is neither staged nor written again.
  EXPECT_EQ(fs::last_write_time(kept), keptTime);
  EXPECT_FALSE(fs::exists(staged));
  // A new release's record replaces the kept one.
  WriteFile(game() / "readme.txt", "the next release's readme");
  Publish(SignWith("k1"));
  ASSERT_TRUE(RunEngine().completed);
  EXPECT_EQ(ReadFile(kept), ReadFile(DataDir() / kRecordFile));
  EXPECT_FALSE(fs::exists(staged));
}

// Each change is refused before any list is used: nothing is fetched, installed or deleted.
TEST_F(SessionSignedTest, ARecordOrListThatIsNotTheSignedOneEndsTheSessionBeforeAnyChange) {
  SetUpSession(true, false, SignWith("k1"));
  SaveTree();
  const fs::path data = DataDir();
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  struct Case {
    const char* attack;
    std::function<void()> change;
    std::string what;
    std::string why;
  };
  const Case cases[] = {
      {"the record removed", [&] { fs::remove(data / kRecordFile); }, kRecordFile,
       "no release record"},
      {"an expired record",
       [&] {
         const ToolRun resign = RunPublisher("resign --out '" + root().string() + "' " +
                                             SignWith("k1") + " --valid-for 0");
         ASSERT_EQ(resign.exitCode, 0) << resign.output;
       },
       kRecordFile, "refused: expired"},
      {"another game's key", [&] { TrustKey("k2"); }, kRecordFile,
       "refused: signed by another key"},
      {"a changed byte of the record",
       [&] {
         std::string record = ReadFile(data / kRecordFile);
         record[record.find("number ") + 7] = '7';
         ReplaceServed(data / kRecordFile, record);
       },
       kRecordFile, "refused: bad signature"},
      {"a list that adds deployment.ini",
       [&] {
         std::string text;
         ASSERT_TRUE(publish::ReadListPackage(data / "_GameDataFileList.txt", &text));
         text += "deployment.ini:20240102030405:10:0\r\n";
         const std::u16string name = u"GameDataFileList.txt";
         const bool enciphered = pack::PackageEnciphered(u".\\new_gamedata\\data\\" + name);
         ReplaceServed(data / "_GameDataFileList.txt",
                       Package(text, name, enciphered ? password.c_str() : nullptr));
       },
       "_GameDataFileList.txt", "package differs from the signed release"},
      {"a delete list that deletes deployment.ini",
       [&] { ReplaceServed(data / "delfilelist.txt", kDeleteList + "deployment.ini\r\n"); },
       "delfilelist.txt", "differs from the signed release"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attack);
    ForgetInstall();
    WriteFile(install() / "deployment.ini", "# the operator's\n");
    RestoreTree();
    TrustKey("k1");
    c.change();
    FetchedSinceLast();
    const EngineRun run = RunEngine();
    ExpectRefused(run, c.what, c.why);
    EXPECT_TRUE(FetchedSinceLast().empty());
    EXPECT_FALSE(fs::exists(install() / "Game.bin"));
    EXPECT_FALSE(fs::exists(install() / "GameDataFileList_old.txt"));
    EXPECT_FALSE(fs::exists(install() / "delfilelist.txt"));
    EXPECT_EQ(ReadFile(install() / "deployment.ini"), "# the operator's\n");
    EXPECT_NE(Report().find("Refused: " + c.what), std::string::npos);
    ExpectConverges();
  }
}

// A package of the listed size and CRC-32C but other bytes: without a record only the CRC
// guards it, and four bytes are enough to force any CRC-32C.
TEST_F(SessionSignedTest, AFileOfTheListedSizeAndCrcButOtherBytesIsNotStored) {
  SetUpSession(true, false, SignWith("k1"));
  SaveTree();
  const std::string real = ReadFile(SourceOf("Game.bin", false));
  std::string forged(real.size(), 'x');
  const uint32_t crc = core::CCrc32().Crc32cBuffer(real.data(), real.size());
  testing_support::ForceCrc32c(&forged, crc);
  ASSERT_EQ(core::CCrc32().Crc32cBuffer(forged.data(), forged.size()), crc);
  ReplaceServed(DataDir() / "_Game.bin", Package(forged, u"Game.bin", nullptr));
  TrustKey("k1");
  const EngineRun run = RunEngine();
  ExpectRefused(run, "Game.bin", "package differs from the signed release");
  EXPECT_FALSE(fs::exists(install() / "Game.bin"));
  // The other files are stored; the installed state is not renewed.
  EXPECT_TRUE(fs::exists(install() / "readme.txt"));
  EXPECT_FALSE(fs::exists(install() / "GameDataFileList_old.txt"));
  ExpectConverges();
}

// Mix and match: a package of the same name from another signed release of the same game.
TEST_F(SessionSignedTest, APackageFromAnotherReleaseIsNotStored) {
  SetUpSession(true, false, SignWith("k1"));
  const std::string older = ReadFile(DataDir() / "_readme.txt");
  WriteFile(game() / "readme.txt", "the next release's readme");
  Publish(SignWith("k1"));
  SaveTree();
  ReplaceServed(DataDir() / "_readme.txt", older);
  TrustKey("k1");
  const EngineRun run = RunEngine();
  ExpectRefused(run, "readme.txt", "package differs from the signed release");
  EXPECT_FALSE(fs::exists(install() / "readme.txt"));
  ExpectConverges();
}

// The built launcher on the console: a refusal ends it with 4 and its cause on standard
// error; without a key it says once that the release is not signed (not with --quiet).
TEST_F(SessionSignedTest, TheBuiltLauncherEndsWithBadDataOrSaysTheReleaseIsNotSigned) {
  SetUpSession(true, true, SignWith("k1"));
  SaveTree();
  const fs::path output = install() / "launcher.out";
  const auto run = [&](const std::vector<std::string>& arguments) {
    fs::remove(output);
    const int status = WaitLauncher(SpawnLauncher(arguments));
    return std::make_pair(status, ReadFile(output));
  };
  const std::string notSigned = "Launcher: the release is not signed";
  const auto [unsignedStatus, unsignedOut] = run({"--headless", "--retries", "0"});
  EXPECT_EQ(unsignedStatus, 0) << unsignedOut;
  EXPECT_EQ(testing_support::Count(unsignedOut, notSigned), 1u) << unsignedOut;
  const auto [quietStatus, quietOut] = run({"--headless", "--quiet", "--retries", "0"});
  EXPECT_EQ(quietStatus, 0) << quietOut;
  EXPECT_EQ(quietOut.find(notSigned), std::string::npos) << quietOut;

  ForgetInstall();
  WriteFile(install() / "deployment.ini",
            "updatePublicKey=" + ReadFile(Key("k1").string() + ".pub"));
  fs::remove(DataDir() / kRecordFile);
  const auto [refusedStatus, refusedOut] = run({"--headless", "--retries", "0"});
  EXPECT_EQ(refusedStatus, 4) << refusedOut;
  EXPECT_NE(refusedOut.find("Launcher: release.rec: no release record"), std::string::npos)
      << refusedOut;
  EXPECT_EQ(refusedOut.find(notSigned), std::string::npos) << refusedOut;
  EXPECT_FALSE(fs::exists(install() / "Game.bin"));

  // Installed signed, the game passes its check (and, being no program, does not run); a
  // forged one is refused before it is started.
  RestoreTree();
  const auto [signedStatus, signedOut] = run({"--headless", "--retries", "0"});
  ASSERT_EQ(signedStatus, 0) << signedOut;
  const auto [startStatus, startOut] = run({"--headless", "-g"});
  EXPECT_EQ(startStatus, 8) << startOut;
  EXPECT_NE(startOut.find("is no program for this system"), std::string::npos) << startOut;
  const std::string real = ReadFile(install() / "Game.bin");
  std::string forged(real.size(), 'x');
  testing_support::ForceCrc32c(&forged, core::CCrc32().Crc32cBuffer(real.data(), real.size()));
  ReplaceServed(install() / "Game.bin", forged);
  const auto [forgedStatus, forgedOut] = run({"--headless", "-g"});
  EXPECT_EQ(forgedStatus, 8) << forgedOut;
  EXPECT_NE(forgedOut.find("Launcher: The game is not started: Game.bin differs from the signed "
                           "release"),
            std::string::npos)
      << forgedOut;
}

// The game starts only as the signed release installed it; an unchanged game is proved by
// its size and times, without reading it again.
TEST_F(SessionSignedTest, GameBinIsProvedAgainstTheInstalledRecordBeforeItStarts) {
  SetUpSession(true, false, SignWith("k1"));
  TrustKey("k1");
  ASSERT_TRUE(RunEngine().completed);
  const std::string key = ReadFile(Key("k1").string() + ".pub");
  const std::string game = (install() / "Game.bin").string();
  const std::string real = ReadFile(game);
  fs::current_path(install());
  uint64_t hashed = 0;
  EXPECT_EQ(patch::InstalledRelease::ProveGame(key, game, &hashed), "");
  EXPECT_EQ(hashed, real.size());
  EXPECT_EQ(patch::InstalledRelease::ProveGame(key, game, &hashed), "");
  EXPECT_EQ(hashed, 0u);

  std::string forged(real.size(), 'x');
  testing_support::ForceCrc32c(&forged, core::CCrc32().Crc32cBuffer(real.data(), real.size()));
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string problem;  // empty: the game may start
  };
  const Case cases[] = {
      {"a game of the listed size and CRC-32C but other bytes",
       [&] { ReplaceServed(game, forged); }, "Game.bin differs from the signed release"},
      {"a game of another size", [&] { ReplaceServed(game, real + "more"); },
       "Game.bin is not the size the signed release gives it"},
      {"the kept record removed",
       [&] { fs::remove(install() / patch::InstalledRelease::kRecordCopy); },
       "no signed release is installed here"},
      {"the kept record from another game's key", [&] { TrustKey("k2"); },
       "the installed release record is refused (signed by another key)"},
      {"the game as installed, touched", [&] { ReplaceServed(game, real); }, ""},
  };
  const std::string record = ReadFile(install() / patch::InstalledRelease::kRecordCopy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrustKey("k1");
    c.change();
    const std::string problem =
        patch::InstalledRelease::ProveGame(core::Deployment().updatePublicKey, game);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find("The game is not started: " + c.problem), std::string::npos)
          << problem;
    }
    ReplaceServed(game, real);
    WriteFile(install() / patch::InstalledRelease::kRecordCopy, record);
  }
  // Without a key the game is not checked.
  ReplaceServed(game, forged);
  EXPECT_EQ(patch::InstalledRelease::ProveGame("", game), "");
}

// The launcher's own files are the signed release's to install and delete: a record signed by
// the trusted key that names deployment.ini in its list, and regpath.ini in its delete list,
// has both done (an unsigned release never may: SessionOwnFilesTest).
TEST_F(SessionSignedTest, ASignedReleaseMayInstallAndDeleteTheLaunchersOwnFiles) {
  SetUpSession(true, false, SignWith("k1"));
  const fs::path data = DataDir();
  const std::string deployment = "gameWrapper=\r\n";
  const uint32_t crc = core::CCrc32().Crc32cBuffer(deployment.data(), deployment.size());
  std::string list;
  ASSERT_TRUE(publish::ReadListPackage(data / "_GameDataFileList.txt", &list));
  list += patch::FormatListLine("deployment.ini", patch_publish::kFileTime,
                                static_cast<int32_t>(deployment.size()), crc) +
          "\r\n";
  const std::string listPackage = Package(list, u"GameDataFileList.txt", nullptr);
  ASSERT_FALSE(pack::PackageEnciphered(u".\\new_gamedata\\data\\GameDataFileList.txt"));
  const std::string filePackage = Package(deployment, u"deployment.ini", nullptr);
  const std::string deleteList = kDeleteList + "regpath.ini\r\n";
  ReplaceServed(data / "_GameDataFileList.txt", listPackage);
  ReplaceServed(data / "_deployment.ini", filePackage);
  ReplaceServed(data / "delfilelist.txt", deleteList);
  // The publisher's record with these files added, signed again with the publisher's key.
  const std::optional<patch::PublicKey> publicKey =
      patch::ParsePublicKey(ReadFile(Key("k1").string() + ".pub"));
  const std::optional<patch::SecretKey> secretKey =
      patch::ParseSecretKeyFile(ReadFile(Key("k1").string() + ".key"));
  ASSERT_TRUE(publicKey && secretKey);
  patch::ReleaseRecord published;
  ASSERT_EQ(patch::ReleaseRecord::Read(ReadFile(data / kRecordFile), *publicKey, 0, &published),
            patch::ReleaseRecord::Status::kOk);
  patch::ReleaseContents contents = published.Contents();
  contents.number += 1;
  contents.digests.mainList = patch::Sha256Of(list);
  contents.digests.mainListPackage = patch::Sha256Of(listPackage);
  contents.digests.deleteList = patch::Sha256Of(deleteList);
  contents.entries.push_back({"deployment.ini", deployment.size(), patch::Sha256Of(deployment),
                              patch::Sha256Of(filePackage)});
  const std::optional<std::string> record = patch::ReleaseRecord::Encode(contents, *secretKey);
  ASSERT_TRUE(record);
  ReplaceServed(data / kRecordFile, *record);

  WriteFile(install() / "regpath.ini", "[regpath]\r\n");
  TrustKey("k1");
  const EngineRun run = RunEngine();
  EXPECT_TRUE(run.completed) << patch::CauseText(run.cause);
  EXPECT_EQ(ReadFile(install() / "deployment.ini"), deployment);
  EXPECT_FALSE(fs::exists(install() / "regpath.ini"));
}

// After a rotation the next key signs the release and the launcher alike: the self-update
// takes a new launcher signed by it, as the signed record names its package.
TEST_F(SessionSignedTest, TheSelfUpdateTakesALauncherSignedByTheRotatedKey) {
  SetUpSession(false, true, SignWith("k1") + " --next-key '" + Key("k2").string() + ".pub'");
  WriteFile(install() / "deployment.ini",
            "updatePublicKey=" + ReadFile(Key("k1").string() + ".pub"));
  ASSERT_EQ(WaitLauncher(SpawnLauncher({"--headless"})), 0) << Report();
  fs::copy_file(RIGHT_ZONE_LAUNCHER, launcher(), fs::copy_options::overwrite_existing);
  Publish(SignWith("k2"));
  const std::string text = ReadFile(launcher());

  EXPECT_EQ(WaitLauncher(SpawnLauncher({"-q", "--headless"})), 7) << Report();
  EXPECT_EQ(ReadFile(install() / "Launcher.exe"), text);
  EXPECT_EQ(ReadFile(install() / "restarted.txt"), "Launcher.exe\n-noreborn\n-q\n--headless\n");
}

// A launcher update whose signature is another key's is said once per start, on the console
// and last on the status line, and is downloaded once, not at every start.
TEST_F(SessionSignedTest, ARefusedLauncherUpdateIsSaidAndFetchedOnce) {
  SetUpSession(true, true, SignWith("k1"));
  WriteFile(install() / "deployment.ini",
            "updatePublicKey=" + ReadFile(Key("k1").string() + ".pub"));
  ASSERT_EQ(WaitLauncher(SpawnLauncher({"--headless"})), 0) << Report();
  fs::copy_file(RIGHT_ZONE_LAUNCHER, launcher(), fs::copy_options::overwrite_existing);
  Publish(SignWith("k1"));
  // The record names the package; its signature file is made with the other key.
  const std::string package = ReadFile(DataDir() / "_Launcher.exe");
  const auto other = patch::ParseSecretKeyFile(ReadFile(Key("k2").string() + ".key"));
  ASSERT_TRUE(other);
  ReplaceServed(
      DataDir() / "_Launcher.exe.sig",
      patch::SignatureText(
          std::span(reinterpret_cast<const uint8_t*>(package.data()), package.size()), *other));
  const auto packageRequests = [this] {
    size_t count = 0;
    for (const std::string& line : http_.Requests()) {
      count += line.find("/_Launcher.exe") != std::string::npos &&
               line.find(".sig") == std::string::npos;
    }
    return count;
  };
  struct Start {
    const char* notice;
    size_t fetched;
  };
  const Start kStarts[] = {
      {"Launcher.exe update refused: signature bad; the running launcher stays, and this update "
       "is not fetched again",
       1},
      {"Launcher.exe update refused before (signature bad): not fetched again until the server "
       "publishes another",
       0},
  };
  const std::string installed = ReadFile(install() / "Launcher.exe");
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.notice);
    const size_t before = packageRequests();
    fs::remove(install() / "launcher.out");
    EXPECT_EQ(WaitLauncher(SpawnLauncher({"--headless", "-noreborn"})), 4);
    const std::string out = ReadFile(install() / "launcher.out");
    // Once on standard error; the status line's copy on standard output is the other.
    EXPECT_EQ(testing_support::Count(out, "Launcher: Launcher.exe update refused"), 1u) << out;
    EXPECT_EQ(testing_support::Count(out, "Launcher.exe update refused"), 2u) << out;
    EXPECT_NE(out.find(std::string("Launcher: ") + start.notice + "\n"), std::string::npos) << out;
    EXPECT_EQ(packageRequests() - before, start.fetched);
    EXPECT_EQ(ReadFile(install() / "Launcher.exe"), installed);
  }
  // The window's status line ends with it, as the run's cause.
  TrustKey("k1");
  testing_support::RecordingPatchHost host;
  const EngineRun run = RunEngine(host);
  EXPECT_FALSE(run.completed);
  EXPECT_EQ(run.cause.kind, patch::CauseKind::kBadData);
  EXPECT_EQ(patch::CauseText(run.cause), kStarts[1].notice);
  ASSERT_FALSE(host.StatusTexts().empty());
  EXPECT_EQ(core::ToNarrow(host.StatusTexts().back()),
            std::string("Not up to date: ") + kStarts[1].notice);
}

// Rollback: once release 2 is installed, release 1's tree (valid, signed, not expired) is
// refused, with either copy of the kept number deleted.
TEST_F(SessionSignedTest, AnOlderSignedReleaseIsRefusedOnceANewerOneIsInstalled) {
  SetUpSession(true, false, SignWith("k1"));
  const fs::path first = temp_.path() / "first";
  fs::copy(root(), first, fs::copy_options::recursive);
  WriteFile(game() / "readme.txt", "the next release's readme");
  Publish(SignWith("k1"));
  SaveTree();
  TrustKey("k1");
  ASSERT_TRUE(RunEngine().completed);
  ASSERT_TRUE(fs::exists(install() / patch::ReleaseTrust::kInstallCopy));
  ASSERT_TRUE(fs::exists(OutsideCopy()));

  const std::string kept = ReadFile(install() / patch::ReleaseTrust::kInstallCopy);
  const std::string readme = ReadFile(install() / "readme.txt");
  struct Case {
    const char* deleted;
    fs::path path;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"the install folder's copy", install() / patch::ReleaseTrust::kInstallCopy},
      {"the copy outside", OutsideCopy()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    const std::string outside = ReadFile(OutsideCopy());
    if (!c.path.empty()) fs::remove(c.path);
    fs::remove_all(root());
    fs::copy(first, root(), fs::copy_options::recursive);
    const EngineRun run = RunEngine();
    ExpectRefused(run, kRecordFile, "release 1 is older than release 2 installed before");
    EXPECT_EQ(ReadFile(install() / "readme.txt"), readme);
    WriteFile(install() / patch::ReleaseTrust::kInstallCopy, kept);
    WriteFile(OutsideCopy(), outside);
  }
  ExpectConverges();
}

// Rotation: a record endorsing the next key makes a launcher that installed it accept the
// releases that key signs; a launcher that never saw the endorsement refuses them.
TEST_F(SessionSignedTest, ANextKeyIsTrustedOnceARecordEndorsingItIsInstalled) {
  SetUpSession(true, false, SignWith("k1") + " --next-key '" + Key("k2").string() + ".pub'");
  TrustKey("k1");
  ASSERT_TRUE(RunEngine().completed);
  WriteFile(game() / "readme.txt", "signed with the next key");
  Publish(SignWith("k2"));
  SaveTree();
  const EngineRun rotated = RunEngine();
  EXPECT_TRUE(rotated.completed) << patch::CauseText(rotated.cause);
  EXPECT_EQ(ReadFile(install() / "readme.txt"), "signed with the next key");

  ForgetInstall();
  fs::remove(OutsideCopy());
  const EngineRun stranger = RunEngine();
  ExpectRefused(stranger, kRecordFile, "refused: signed by another key");
  EXPECT_FALSE(fs::exists(install() / "readme.txt"));
}

}  // namespace
}  // namespace patch_session
