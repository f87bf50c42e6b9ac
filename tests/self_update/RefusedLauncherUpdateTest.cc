// The kept refusal of a launcher update: its line read back as written, every damaged line
// taken as no refusal, and the file replaced whole.
#include "patch/RefusedLauncherUpdate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

// Both are sixty-four lower-case hex digits, with different letters so that swapped fields would
// show.
const std::string kFingerprint(64, 'a');
const std::string kSignature(64, 'b');

TEST(RefusedLauncherUpdateTest, LinesReadBackOrAreNoRefusal) {
  RefusedLauncherUpdate kept;
  // The leading zero shows that the CRC is written as eight digits, while size and time are plain
  // decimals.
  kept.crc = 0x0badf00d;
  kept.size = 20900000;
  kept.time = 1704161045;
  kept.keyFingerprint = kFingerprint;
  kept.signatureDigest = kSignature;
  kept.reason = "signature bad";
  EXPECT_EQ(kept.Line(),
            "0badf00d 20900000 1704161045 " + kFingerprint + " " + kSignature + " signature bad\n");
  EXPECT_EQ(RefusedLauncherUpdate::Parse(kept.Line()), kept);
  const std::string digests = " " + kFingerprint + " " + kSignature;
  // The damaged lines are built around the well-formed "0badf00d 1 2" followed by this tail, so
  // that a failure points at the part changed.
  const std::string tail = digests + " signature bad\n";
  // 4294967296 is 2^32, one more than 32 bits hold. A leading zero such as 01 is refused because
  // Line would write 1, and an accepted line has to be written back unchanged.
  const struct {
    const char* what;
    std::string line;
  } kDamaged[] = {
      {"empty", ""},
      {"no line end", "0badf00d 1 2" + tail.substr(0, tail.size() - 1)},
      {"short CRC", "badf00d 1 2" + tail},
      {"upper-case CRC", "0BADF00D 1 2" + tail},
      {"negative size", "0badf00d -1 2" + tail},
      {"size too large", "0badf00d 4294967296 2" + tail},
      {"time not a number", "0badf00d 1 x2" + tail},
      {"leading zero", "0badf00d 01 2" + tail},
      {"short fingerprint",
       "0badf00d 1 2 " + std::string(63, 'a') + " " + kSignature + " signature bad\n"},
      {"no signature digest", "0badf00d 1 2 " + kFingerprint + " signature bad\n"},
      {"upper-case signature digest",
       "0badf00d 1 2 " + kFingerprint + " " + std::string(64, 'B') + " signature bad\n"},
      {"no reason", "0badf00d 1 2" + digests + " \n"},
      {"control character in the reason", "0badf00d 1 2" + digests + " bad\x1b[2J\n"},
      {"reason too long", "0badf00d 1 2" + digests + " " + std::string(201, 'r') + "\n"},
      {"two lines", "0badf00d 1 2" + tail + "0badf00d 1 2" + tail},
  };
  for (const auto& c : kDamaged) {
    EXPECT_FALSE(RefusedLauncherUpdate::Parse(c.line)) << c.what;
  }
}

TEST(RefusedLauncherUpdateTest, SavedWholeAndForgotten) {
  testing_support::TempFolder temp;
  const std::string path = (temp.path() / "RefusedLauncher.txt").string();
  EXPECT_FALSE(RefusedLauncherUpdate::Load(path));
  RefusedLauncherUpdate first;
  first.crc = 1;
  first.size = 2;
  first.time = 3;
  first.keyFingerprint = RefusedLauncherUpdate::FingerprintOf("key");
  first.signatureDigest = RefusedLauncherUpdate::DigestOf(std::nullopt);
  first.reason = "signature missing";
  // A missing signature has a fixed digest of 64 zeros, kept apart from that of an empty
  // signature, so the two cases are not taken for each other.
  EXPECT_EQ(first.signatureDigest, std::string(64, '0'));
  EXPECT_NE(RefusedLauncherUpdate::DigestOf(std::string()), first.signatureDigest);
  EXPECT_NE(first.keyFingerprint, RefusedLauncherUpdate::FingerprintOf("another key"));
  // Save returns 0 on success; the test stops here otherwise, since the load below needs the file.
  ASSERT_EQ(first.Save(path), 0);
  EXPECT_EQ(RefusedLauncherUpdate::Load(path), first);
  RefusedLauncherUpdate second = first;
  second.crc = 4;
  second.reason = "signature bad";
  ASSERT_EQ(second.Save(path), 0);
  // The file holds exactly the second line: Save replaces the earlier refusal and does not append,
  // which matters because Parse refuses two lines.
  EXPECT_EQ(testing_support::ReadFile(path), second.Line());
  RefusedLauncherUpdate::Forget(path);
  EXPECT_FALSE(RefusedLauncherUpdate::Load(path));
}

}  // namespace
}  // namespace patch
