// The signed release record end to end: what a publish with --sign-key writes, "resign" and
// "verify" on the tree, changes made to a served tree after signing (each named by verify),
// key rotation, and the publisher's refusal to sign files that do not read back to the digests
// it took while writing them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/PackageCipherRule.h"
#include "patch/ReleaseRecord.h"
#include "patch/ReleaseRecordFormat.h"
#include "platform/FileSystem.h"
#include "tests/patch_publish/PublishFixture.h"
#include "tools/patch-publish/PreviousPublish.h"
#include "tools/patch-publish/Publisher.h"

namespace patch_publish {
namespace {

constexpr const char* kRecordFile = patch::release_record_format::kFileName;

namespace fs = std::filesystem;

// Each test gets three fresh key pairs: k1 signs the first release, while k2 and k3 serve as the
// other, the next or the unknown key. The key files lie beside root() and not below it, so a test
// can delete and restore the published tree without losing them.
class PublishSigningTest : public PublishFixture {
 protected:
  PublishSigningTest() { MakeKeys({"k1", "k2", "k3"}); }
  ToolRun Verify(const std::string& keyName) const {
    return RunPublisher("verify --out '" + root().string() + "' --key '" + Key(keyName).string() +
                        ".pub'");
  }
  // The caller supplies the signing option, so a test can try to renew with the wrong key.
  ToolRun Resign(const std::string& arguments) const {
    return RunPublisher("resign --out '" + root().string() + "' " + arguments);
  }
  // The current record, read with key `keyName` at `now`.
  patch::ReleaseRecord::Status ReadRecord(const std::string& keyName, int64_t now,
                                          patch::ReleaseRecord* record) const {
    // A function that returns a value cannot use ASSERT, so a key that fails to parse is reported
    // here and the code goes on. value_or then keeps the empty optional from being dereferenced.
    const std::optional<patch::PublicKey> key =
        patch::ParsePublicKey(ReadFile(Key(keyName).string() + ".pub"));
    EXPECT_TRUE(key.has_value());
    return patch::ReleaseRecord::Read(ReadFile(DataDir() / kRecordFile),
                                      key.value_or(patch::PublicKey{}), now, record);
  }
};

// Checks the record against the source files first and through the verify command afterwards. It
// then follows the tree through a second signed publish and an unsigned one.
TEST_F(PublishSigningTest, SignedPublishWritesARecordThatVerifies) {
  Publish(SignWith("k1"));
  const fs::path first = DataDir();
  patch::ReleaseRecord record;
  ASSERT_EQ(ReadRecord("k1", platform::Now(), &record), patch::ReleaseRecord::Status::kOk);
  EXPECT_EQ(record.Number(), 1u);
  EXPECT_EQ(record.DataDir(), first.filename().string());
  // 90 days from now, give or take the run's length.
  EXPECT_GT(record.Expires(), platform::Now() + 89 * 86400);
  // The clock is read again after signing, so the expiry can be at most 90 days ahead of it. The
  // lower bound of 89 days leaves a whole day for a slow run.
  EXPECT_LE(record.Expires(), platform::Now() + 90 * 86400);
  // The record covers the merged list, so the overridden file counts once: 9 game names and one
  // added name make 10 entries.
  EXPECT_EQ(record.Entries().size(), ExpectedMergedList().size());
  for (const ListEntry& entry : ExpectedMergedList()) {
    SCOPED_TRACE(entry.name);
    const std::optional<patch::ReleaseEntry> signed_ = record.Find(core::ToWide(entry.name));
    ASSERT_TRUE(signed_);
    EXPECT_EQ(signed_->size, static_cast<uint64_t>(entry.size));
    // These are the names of kTranslateNames. For them the digest must match the translation's
    // bytes and not those of the game folder.
    const bool translated = entry.name == "data\\ui\\strings.txt" || entry.name == "ui\\new.txt";
    // The digest is that of the source file's content, not of the package that is served for it.
    EXPECT_EQ(signed_->installed, patch::Sha256Of(ReadFile(SourceOf(entry.name, translated))));
  }
  EXPECT_EQ(record.Digests().deleteList, patch::Sha256Of(kDeleteList));
  // VersionLine has dropped the line ending, so the digest covers the text of the line alone.
  EXPECT_EQ(record.Digests().versionLine, patch::Sha256Of(VersionLine()));
  const ToolRun verify = Verify("k1");
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_NE(verify.output.find("the served release is the signed one"), std::string::npos);

  // The next publish numbers on; an unsigned tree has no record.
  WriteFile(game() / "readme.txt", "changed readme");
  Publish(SignWith("k1") + " --valid-for 3");
  ASSERT_EQ(ReadRecord("k1", platform::Now(), &record), patch::ReleaseRecord::Status::kOk);
  EXPECT_EQ(record.Number(), 2u);
  EXPECT_LE(record.Expires(), platform::Now() + 3 * 86400);
  // k2 is a valid key but did not sign this record, so verify must fail even though the files are
  // intact.
  EXPECT_EQ(Verify("k2").exitCode, 1);
  EXPECT_NE(Verify("k2").output.find("refused: signed by another key"), std::string::npos);
  WriteFile(game() / "readme.txt", "changed again");
  Publish();
  EXPECT_FALSE(fs::exists(DataDir() / kRecordFile));
}

// Publishes two releases so that genuine older files exist to be mixed into the newer one. Each
// case alters a fresh copy of that tree in one way and expects verify to name it.
TEST_F(PublishSigningTest, VerifyNamesEachChangeMadeAfterSigning) {
  Publish(SignWith("k1"));
  // Taken before the second publish, because DataDir follows version.txt and would name the newer
  // directory afterwards.
  const fs::path older = DataDir();
  WriteFile(game() / "readme.txt", "the next release's readme");
  Publish(SignWith("k1"));
  const fs::path data = DataDir();
  const std::string password = core::Deployment().dataPackagePassword;

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string mismatch;
  };
  // The lambdas capture the paths by reference and run later in the loop. The paths stay valid
  // across the restores, because the tree is put back in the same place.
  const Case cases[] = {
      {"a list edited after signing",
       [&] {
         std::string text;
         ASSERT_TRUE(publish::ReadListPackage(data / "_GameDataFileList.txt", &text));
         text += "extra.bin:20240102030405:10:0\r\n";
         const std::u16string name = u"GameDataFileList.txt";
         const std::u16string wide = core::ToWide(password);
         std::vector<uint8_t> package;
         // The edited list is packed again under its own name, and enciphered if the rule asks for
         // it. The package can thus be opened, and verify has to find the extra entry by comparing
         // the list with the record.
         ASSERT_TRUE(pack::PackageBuild(
             reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
             name.c_str(), 0,
             pack::PackageEnciphered(u".\\new_gamedata\\data\\" + name) ? wide.c_str() : nullptr, 9,
             &package));
         ReplaceServed(data / "_GameDataFileList.txt", std::string(package.begin(), package.end()));
       },
       "extra.bin: listed but not in the record"},
      {"a package swapped for the older release's",
       [&] { ReplaceServed(data / "_readme.txt", ReadFile(older / "_readme.txt")); },
       "_readme.txt: the package differs from the record"},
      {"the delete list emptied", [&] { ReplaceServed(data / "delfilelist.txt", ""); },
       "delfilelist.txt: differs from the record"},
      {"the record removed", [&] { fs::remove(data / kRecordFile); },
       "no release record (the release is not signed)"},
      {"version.txt naming the older release",
       [&] {
         // The older directory receives the newer record in place of its own. The record found
         // through version.txt then has a good signature but belongs to another data directory, so
         // the mismatch is in the version line.
         ReplaceServed(root() / "release" / "CompressionGameData" / "version.txt",
                       "/CompressionGameData/" + older.filename().string() + "\r\n");
         // copy_file with its default options fails when the target exists, so the older record
         // has to go first.
         fs::remove(older / kRecordFile);
         fs::copy_file(data / kRecordFile, older / kRecordFile);
       },
       "version.txt: names \"/CompressionGameData/" + older.filename().string() + "\""},
  };
  // A copy of the intact tree from which each case starts, so the damage of one case cannot hide
  // or cause that of the next.
  const fs::path saved = temp_.path() / "saved";
  fs::copy(root(), saved, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root());
    fs::copy(saved, root(), fs::copy_options::recursive);
    // Shows that the restored tree passes before the change, so the failure after it is due to the
    // change.
    ASSERT_EQ(Verify("k1").exitCode, 0);
    c.change();
    const ToolRun verify = Verify("k1");
    EXPECT_EQ(verify.exitCode, 1) << verify.output;
    EXPECT_NE(verify.output.find("mismatch: "), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find(c.mismatch), std::string::npos) << verify.output;
  }
}

TEST_F(PublishSigningTest, ResignRenewsAnExpiredRecordAndNumbersOn) {
  // A life of 0 days makes a record that has already expired when verify reads it, so the test
  // need not wait or move the clock.
  Publish(SignWith("k1") + " --valid-for 0");
  const ToolRun expired = Verify("k1");
  EXPECT_EQ(expired.exitCode, 1) << expired.output;
  EXPECT_NE(expired.output.find("release.rec: refused: expired"), std::string::npos)
      << expired.output;
  // Kept to show that renewal leaves the published list package byte for byte as it was.
  const std::string files = ReadFile(DataDir() / "_GameDataFileList.txt");

  // An expired record can still be renewed by the key that signed it, and the number goes on from
  // 1 to 2.
  const ToolRun resign = Resign(SignWith("k1") + " --valid-for 30");
  ASSERT_EQ(resign.exitCode, 0) << resign.output;
  EXPECT_NE(resign.output.find("renewed: release record 2, expires "), std::string::npos)
      << resign.output;
  EXPECT_EQ(Verify("k1").exitCode, 0) << Verify("k1").output;
  EXPECT_EQ(ReadFile(DataDir() / "_GameDataFileList.txt"), files);  // nothing else published

  // A record signed with another key is not renewed; a changed tree is not signed again.
  const ToolRun otherKey = Resign(SignWith("k2"));
  EXPECT_EQ(otherKey.exitCode, 1) << otherKey.output;
  EXPECT_NE(otherKey.output.find("signed by another key for this --sign-key"), std::string::npos)
      << otherKey.output;
  // Kept to show that the refused renewal below leaves the old record in place.
  const std::string record = ReadFile(DataDir() / kRecordFile);
  // The package no longer matches the record, so a new signature would vouch for bytes that were
  // not published.
  ReplaceServed(DataDir() / "_Game.bin", "other bytes");
  const ToolRun changed = Resign(SignWith("k1"));
  EXPECT_EQ(changed.exitCode, 1) << changed.output;
  EXPECT_NE(changed.output.find("_Game.bin: "), std::string::npos) << changed.output;
  EXPECT_EQ(ReadFile(DataDir() / kRecordFile), record);

  // Without a record there is nothing to renew.
  fs::remove(DataDir() / kRecordFile);
  const ToolRun none = Resign(SignWith("k1"));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.output.find("no release record to renew"), std::string::npos) << none.output;
}

// Follows a handover from k1 to k2: the record of k1 names k2 as its successor, k3 is turned away,
// and k2 takes over with the next publish.
TEST_F(PublishSigningTest, RotationHandsOverOnlyToTheEndorsedKey) {
  Publish(SignWith("k1") + " --next-key '" + Key("k2").string() + ".pub'");
  patch::ReleaseRecord record;
  ASSERT_EQ(ReadRecord("k1", platform::Now(), &record), patch::ReleaseRecord::Status::kOk);
  ASSERT_TRUE(record.NextKey().has_value());
  // A value equals an optional only if the optional holds that value, so a key file that fails to
  // parse fails here too.
  EXPECT_EQ(*record.NextKey(), patch::ParsePublicKey(ReadFile(Key("k2").string() + ".pub")));

  // A key nobody endorsed cannot take the tree over.
  const std::string version = VersionLine();
  WriteFile(game() / "readme.txt", "changed readme");
  // Runs the tool directly, because Publish asserts an exit code of 0 and this run has to fail.
  const ToolRun stranger = RunPublisher("--game '" + game().string() + "' --out '" +
                                        root().string() + "' " + SignWith("k3"));
  EXPECT_EQ(stranger.exitCode, 1) << stranger.output;
  EXPECT_NE(stranger.output.find("the current release record is signed by another key"),
            std::string::npos)
      << stranger.output;
  // The refusal must come before version.txt is switched, so the launchers' release stays the
  // same.
  EXPECT_EQ(VersionLine(), version);

  // The endorsed key signs the next record, numbered on; the old key's verify now refuses.
  Publish(SignWith("k2"));
  ASSERT_EQ(ReadRecord("k2", platform::Now(), &record), patch::ReleaseRecord::Status::kOk);
  EXPECT_EQ(record.Number(), 2u);
  // The endorsement is not carried over: a record names a next key only if its own publish was
  // given one.
  EXPECT_FALSE(record.NextKey().has_value());
  EXPECT_EQ(Verify("k2").exitCode, 0) << Verify("k2").output;
  EXPECT_EQ(Verify("k1").exitCode, 1);
  // And after it, the old key is refused too.
  const ToolRun back = Resign(SignWith("k1"));
  EXPECT_EQ(back.exitCode, 1) << back.output;
}

// Calls the publisher in process, because the test has to act between the writing of the files and
// their reading back. The callback receives the new data directory at that moment and replaces one
// file in it.
TEST_F(PublishSigningTest, FilesThatDoNotReadBackAreNotSigned) {
  Publish(SignWith("k1"));
  const std::string version = VersionLine();
  const fs::path before = DataDir();
  struct Case {
    const char* what;
    const char* file;  // below the new data directory
    std::string mismatch;
  } const cases[] = {
      {"a package changed", "_Game.bin", "_Game.bin: the package differs from the record"},
      {"a list package changed", "_GameDataTranslateFileList.txt",
       "_GameDataTranslateFileList.txt: the package differs from the record"},
      {"the delete list changed", "delfilelist.txt", "delfilelist.txt: differs from the record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    publish::PublishOptions options;
    options.game = game().string();
    options.out = root().string();
    options.translate = translation().string();
    options.launcher = launcher().string();
    options.signKey = Key("k1").string() + ".key";
    // The game files are unchanged since the first publish, and force makes a new data directory
    // all the same.
    options.force = true;
    fs::path written;
    publish::PublishResult result;
    // Takes the publisher's messages, so they stay out of the test's output. The file disappears
    // when it is closed.
    std::FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    const std::string error =
        publish::Publish(options, messages, &result, [&](const fs::path& dataDir) {
          written = dataDir;
          ReplaceServed(dataDir / c.file, "changed between writing and reading back");
        });
    std::fclose(messages);
    EXPECT_NE(error.find("not signed: the served files differ from the digests to sign:"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(c.mismatch), std::string::npos) << error;
    // Proves that the callback ran. With an empty path the next check would pass without testing
    // anything.
    EXPECT_FALSE(written.empty());
    EXPECT_FALSE(fs::exists(written));  // the new data directory is removed
    EXPECT_EQ(VersionLine(), version);
    // The served release is still the first one, in its own directory.
    EXPECT_EQ(DataDir(), before);
  }
  // After three refused publishes the first release still verifies. ReplaceServed cuts hard links
  // before writing, so the changes could not reach the older directory's files.
  EXPECT_EQ(Verify("k1").exitCode, 0);
}

}  // namespace
}  // namespace patch_publish
