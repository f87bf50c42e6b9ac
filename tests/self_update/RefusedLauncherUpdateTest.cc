// The kept refusal of a launcher update: its line read back as written, every damaged line
// taken as no refusal, and the file replaced whole.
#include "patch/RefusedLauncherUpdate.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

const std::string kFingerprint(64, 'a');

TEST(RefusedLauncherUpdateTest, LinesReadBackOrAreNoRefusal) {
  const RefusedLauncherUpdate kept{0x0badf00d, 20900000, 1704161045, kFingerprint, "signature bad"};
  EXPECT_EQ(kept.Line(), "0badf00d 20900000 1704161045 " + kFingerprint + " signature bad\n");
  EXPECT_EQ(RefusedLauncherUpdate::Parse(kept.Line()), kept);
  const std::string tail = " " + kFingerprint + " signature bad\n";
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
      {"short fingerprint", "0badf00d 1 2 " + std::string(63, 'a') + " signature bad\n"},
      {"no reason", "0badf00d 1 2 " + kFingerprint + " \n"},
      {"control character in the reason", "0badf00d 1 2 " + kFingerprint + " bad\x1b[2J\n"},
      {"reason too long", "0badf00d 1 2 " + kFingerprint + " " + std::string(201, 'r') + "\n"},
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
  const RefusedLauncherUpdate first{1, 2, 3, RefusedLauncherUpdate::FingerprintOf("key"),
                                    "signature missing"};
  ASSERT_EQ(first.Save(path), 0);
  EXPECT_EQ(RefusedLauncherUpdate::Load(path), first);
  EXPECT_EQ(first.keyFingerprint.size(), 64u);
  EXPECT_NE(first.keyFingerprint, RefusedLauncherUpdate::FingerprintOf("another key"));
  const RefusedLauncherUpdate second{4, 5, 6, first.keyFingerprint, "signature bad"};
  ASSERT_EQ(second.Save(path), 0);
  EXPECT_EQ(testing_support::ReadFile(path), second.Line());
  RefusedLauncherUpdate::Forget(path);
  EXPECT_FALSE(RefusedLauncherUpdate::Load(path));
}

}  // namespace
}  // namespace patch
