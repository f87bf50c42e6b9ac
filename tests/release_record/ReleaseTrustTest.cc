// What the launcher keeps of installed signed releases: the number from either copy, next
// keys only along a chain of endorsements from the configured key, copies out of form or
// edited to add a key counting for nothing they do not prove.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "patch/ReleaseRecord.h"
#include "patch/ReleaseTrust.h"
#include "tests/release_record/TestKeys.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using patch::ReleaseRecord;
using testing_support::ReadFile;

using release_record_test::KeyOf;
using release_record_test::PublicOf;

const patch::SecretKey kFirst = KeyOf('1');
const patch::SecretKey kSecond = KeyOf('2');
const patch::SecretKey kStranger = KeyOf('3');

// A record of `number` signed by `signer`, naming `next` when given.
ReleaseRecord RecordOf(uint64_t number, const patch::SecretKey& signer,
                       std::optional<patch::SecretKey> next = std::nullopt) {
  patch::ReleaseContents contents;
  contents.dataDir = "d" + std::to_string(number);
  contents.number = number;
  contents.expires = 1900000000;
  if (next) contents.nextKey = PublicOf(*next);
  const std::optional<std::string> text = ReleaseRecord::Encode(contents, signer);
  EXPECT_TRUE(text.has_value());
  ReleaseRecord record;
  EXPECT_EQ(ReleaseRecord::Read(text.value_or(""), PublicOf(signer), 0, &record),
            ReleaseRecord::Status::kOk);
  return record;
}

class ReleaseTrustTest : public ::testing::Test {
 protected:
  patch::ReleaseTrust Trust() const {
    return patch::ReleaseTrust(folder_.path().string(), outside().string());
  }
  fs::path inside() const { return folder_.path() / patch::ReleaseTrust::kInstallCopy; }
  fs::path outside() const { return folder_.path() / "outside" / "state"; }

  testing_support::TempFolder folder_;
};

TEST_F(ReleaseTrustTest, TheHigherNumberOfEitherCopyCounts) {
  EXPECT_EQ(Trust().Load(PublicOf(kFirst)).highestNumber, 0u);
  ASSERT_EQ(Trust().Save(RecordOf(5, kFirst)), 0);
  ASSERT_EQ(Trust().Save(RecordOf(3, kFirst)), 0);  // never lowered
  EXPECT_EQ(Trust().Load(PublicOf(kFirst)).highestNumber, 5u);
  const std::string kept = ReadFile(inside());
  struct Case {
    const char* what;
    fs::path changed;
    std::string text;  // empty: the copy removed
  };
  const Case cases[] = {
      {"the install folder's copy deleted", inside(), ""},
      {"the outside copy deleted", outside(), ""},
      {"the install folder's copy lowered", inside(), "release-state 1\nnumber 1\n"},
      {"the install folder's copy out of form", inside(), "release-state 1\nnumber x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text.empty()) {
      fs::remove(c.changed);
    } else {
      testing_support::WriteFile(c.changed, c.text);
    }
    EXPECT_EQ(Trust().Load(PublicOf(kFirst)).highestNumber, 5u);
    ASSERT_EQ(Trust().Save(RecordOf(5, kFirst)), 0);  // both copies whole again
    EXPECT_EQ(ReadFile(inside()), kept);
    EXPECT_EQ(ReadFile(outside()), kept);
  }
}

TEST_F(ReleaseTrustTest, NextKeysAreTrustedAlongEndorsementsFromTheConfiguredKey) {
  ASSERT_EQ(Trust().Save(RecordOf(1, kFirst, kSecond)), 0);
  ASSERT_EQ(Trust().Save(RecordOf(2, kSecond, kStranger)), 0);
  const patch::ReleaseTrustState chained = Trust().Load(PublicOf(kFirst));
  EXPECT_EQ(chained.nextKeys,
            (std::vector<patch::PublicKey>{PublicOf(kSecond), PublicOf(kStranger)}));
  // Another configured key proves none of the chain.
  EXPECT_TRUE(Trust().Load(PublicOf(kStranger)).nextKeys.empty());
}

TEST_F(ReleaseTrustTest, ACopyEditedToAddAKeyAddsNone) {
  ASSERT_EQ(Trust().Save(RecordOf(1, kFirst, kSecond)), 0);
  std::string text = ReadFile(inside());
  // The stranger's key, "endorsed" with the first key's endorsement of another key.
  const size_t line = text.find("next-key ");
  std::string forged = text.substr(line);
  const std::string strangerHex = [] {
    std::string hex;
    for (uint8_t byte : PublicOf(kStranger)) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    return hex;
  }();
  forged.replace(9 + 65, 64, strangerHex);
  text += forged;
  testing_support::WriteFile(inside(), text);
  testing_support::WriteFile(outside(), text);
  EXPECT_EQ(Trust().Load(PublicOf(kFirst)).nextKeys,
            std::vector<patch::PublicKey>{PublicOf(kSecond)});
}

}  // namespace
