// A listed file of 1 GiB is stored from its package in pieces: the built Launcher.exe installs
// it, in the pack and as a loose file, and its peak memory stays that of a session (64 MiB)
// plus the transfers' budget, far below the file. A damaged package of such a file (its bytes
// not the listed ones, its stream flipped at the end or cut short) is refused with its cause
// and leaves nothing claimed: no record, no loose file, no split tail; the next start, with
// the good package served again, installs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "pack/PackCtrl.h"
#include "pack/PackageBuild.h"
#include "patch/KeptPackages.h"
#include "patch/TransferPool.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLargeSize = size_t{1} << 30;
// The peak an uninstrumented launcher stays under. AddressSanitizer's shadow and quarantine (in
// the launcher, and in this process, whose pages a forked child's peak counts) put a sanitizer
// build far above it, whatever the launcher holds: there the peak is not checked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_FILE_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(LARGE_FILE_SANITIZED)
constexpr long kMostKiB = std::numeric_limits<long>::max();
#else
constexpr long kMostKiB = (64 + 6) * 1024;
#endif
static_assert(patch::TransferPoolLimits::kDefaultMemoryBudget == size_t{6} << 20);
constexpr size_t kRecordStoredSize = 292 + 12;
constexpr size_t kRecordCrc = 292 + 16;
constexpr size_t kStreamOffset = 884;

uint32_t Get32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 |
         uint32_t{static_cast<uint8_t>(bytes[at + 3])} << 24;
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Pack mode; the parameter says where the large file goes: "data\extra\f000.bin" into the
// pack (true), "0large.bin" beside the game as a loose file (false).
class SessionLargeFileTest : public SessionFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // The game with the large file published (`publishArguments`: a signing key) and served.
  void Prepare(const std::string& publishArguments = "") {
    packed = GetParam();
    // A repeating pattern, so the package is small.
    if (packed) {
      AddExtraFiles(1, kLargeSize);
    } else {
      std::string bytes(kLargeSize, '\0');
      for (size_t j = 0; j < kLargeSize; ++j) bytes[j] = static_cast<char>(j % 251);
      patch_publish::WriteFile(game() / "0large.bin", bytes);
    }
    ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true, publishArguments));
    served = packed ? DataDir() / "data" / "extra" / "_f000.bin" : DataDir() / "_0large.bin";
    ASSERT_TRUE(fs::exists(served));
  }
  // Runs the built launcher; its exit code and peak resident memory.
  std::pair<int, long> RunLauncher() {
    const pid_t pid = SpawnLauncher();
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
  }
  // True when nothing claims the large file: the pack (opened afresh) has no record of it and
  // no bytes past its records, and there is no loose copy or temporary of it.
  ::testing::AssertionResult NothingClaimed() const {
    const fs::path here = fs::current_path();
    fs::current_path(install());
    pack::PackCtrl pack;
    const bool opened = pack.PackOpen();
    const bool recorded = opened && pack.FileFind(u"data\\extra\\f000.bin") != nullptr;
    const bool tail = opened && !pack.DataTails().empty();
    fs::current_path(here);
    if (recorded) return ::testing::AssertionFailure() << "a record of it";
    if (tail) return ::testing::AssertionFailure() << "a split tail";
    if (fs::exists(install() / "0large.bin")) return ::testing::AssertionFailure() << "a copy";
    if (fs::exists(install() / "new_gamedata" / "0large.bin")) {
      return ::testing::AssertionFailure() << "its temporary";
    }
    return ::testing::AssertionSuccess();
  }
  // Back to a fresh install.
  void ForgetInstall() {
    fs::remove_all(install() / "pkg");
    fs::remove_all(install() / "new_gamedata");
    fs::remove(install() / "0large.bin");
    fs::remove(install() / "GameDataFileList_old.txt");
  }

  bool packed = false;
  fs::path served;
};

TEST_P(SessionLargeFileTest, A1GiBFileIsStoredInBoundedMemory) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const auto [exitCode, peakKiB] = RunLauncher();
  EXPECT_EQ(exitCode, 0) << Report();
  RecordProperty("peakKiB", static_cast<int>(peakKiB));
  EXPECT_LT(peakKiB, kMostKiB);
  EXPECT_TRUE(Installed(kPackedNames));
  EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
}

TEST_P(SessionLargeFileTest, ADamagedLargePackageIsRefusedAndTheNextStartConverges) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const std::string good = patch_publish::ReadFile(served);
  const uint32_t listedCrc = Get32(good, kRecordCrc);
  const std::string notDecoded =
      packed ? "File Decompress Error toPack" : "File Decompress toDisk Error";
  using Damage = std::function<std::string()>;
  const struct {
    const char* name;
    Damage damaged;
    std::string cause;  // in the error report
  } cases[] = {
      {"other bytes under the listed CRC",
       [&] {
         std::vector<uint8_t> package;
         {
           const std::vector<uint8_t> zeros(kLargeSize, 0);
           EXPECT_TRUE(pack::PackageBuild(zeros.data(), static_cast<uint32_t>(zeros.size()),
                                          u"large.bin", patch_publish::kFileTime, nullptr, 1,
                                          &package));
         }
         std::string bytes(package.begin(), package.end());
         Put32(bytes, kRecordCrc, listedCrc);
         return bytes;
       },
       "checksum error"},
      {"trailer flipped",
       [&] {
         std::string bytes = good;
         bytes.back() ^= 0x01;
         return bytes;
       },
       notDecoded},
      {"stream cut short",
       [&] {
         std::string bytes = good.substr(0, kStreamOffset + (good.size() - kStreamOffset) / 2);
         Put32(bytes, kRecordStoredSize, static_cast<uint32_t>(bytes.size()));
         return bytes;
       },
       notDecoded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetInstall();
    patch_publish::WriteFile(served, c.damaged());
    const auto [refusedCode, refusedPeak] = RunLauncher();
    EXPECT_NE(refusedCode, 0);
    EXPECT_LT(refusedPeak, kMostKiB);
    EXPECT_NE(Report().find(c.cause), std::string::npos) << Report();
    EXPECT_TRUE(NothingClaimed());

    patch_publish::WriteFile(served, good);
    const auto [exitCode, peakKiB] = RunLauncher();
    EXPECT_EQ(exitCode, 0) << Report();
    EXPECT_LT(peakKiB, kMostKiB);
    EXPECT_TRUE(Installed(kPackedNames));
  }
}

// Ctrl-C while the large file is being stored from its package ends the launcher (130) with
// the invariant whole: either the file was stored whole and claimed, or nothing of it is
// claimed and its package stays kept; the next start installs it without fetching it again.
// (The signal lands mid-store unless the store of 1 GiB ends within the poll that saw it begin.)
TEST_P(SessionLargeFileTest, AStopMidStoreClaimsNothingAndKeepsThePackage) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  fs::remove(install() / "launcher.out");
  const pid_t pid = SpawnLauncher();
  const fs::path pack = install() / "pkg" / "pkg001.pkg";
  const auto storing = [&] {
    if (!packed) return fs::exists(install() / "new_gamedata" / "0large.bin");
    // The report names the large package fetched; its stream then grows the split.
    const std::string out = patch_publish::ReadFile(install() / "launcher.out");
    return out.find("f000.bin") != std::string::npos && fs::exists(pack);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!storing()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Report();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const int code = WaitLauncher(pid);
  EXPECT_TRUE(code == 130 || code == 0) << code;
  FetchedSinceLast();
  // Kept whole: the stop came once it had arrived (on a loaded machine the signal can land
  // while it is still arriving; its part is then resumed, not kept whole).
  const std::u16string remote = packed ? u"data\\extra\\_f000.bin" : u"_0large.bin";
  const bool kept = fs::exists(install() / "new_gamedata" / ".kept" /
                               (patch::KeptPackageName(remote) + patch::kKeptPackageSuffix));
  RecordProperty("stoppedMidStore", kept ? 1 : 0);
  if (kept) {
    EXPECT_TRUE(NothingClaimed());
  }

  const auto [exitCode, peakKiB] = RunLauncher();
  EXPECT_EQ(exitCode, 0) << Report();
  EXPECT_LT(peakKiB, kMostKiB);
  EXPECT_TRUE(Installed(kPackedNames));
  const std::vector<std::string> again = FetchedSinceLast();
  const std::string large = packed ? "f000.bin" : "0large.bin";
  if (kept) {
    EXPECT_EQ(std::find(again.begin(), again.end(), large), again.end());
  }
}

// Under a signed release the package's and the file's SHA-256 come from the same pass: the
// signed file installs, in bounded memory; another package under the listed CRC is refused by
// the record (bad data, 4) with nothing claimed.
TEST_P(SessionLargeFileTest, UnderASignedReleaseTheDigestsComeFromTheSamePass) {
  MakeKeys({"k1"});
  ASSERT_NO_FATAL_FAILURE(Prepare(SignWith("k1")));
  patch_publish::WriteFile(
      install() / "deployment.ini",
      "updatePublicKey=" + patch_publish::ReadFile(Key("k1").string() + ".pub"));
  const auto [exitCode, peakKiB] = RunLauncher();
  EXPECT_EQ(exitCode, 0) << patch_publish::ReadFile(install() / "launcher.out");
  EXPECT_LT(peakKiB, kMostKiB);
  EXPECT_TRUE(Installed(kPackedNames));

  ForgetInstall();
  const std::string good = patch_publish::ReadFile(served);
  {
    std::vector<uint8_t> package;
    {
      const std::vector<uint8_t> zeros(kLargeSize, 0);
      ASSERT_TRUE(pack::PackageBuild(zeros.data(), static_cast<uint32_t>(zeros.size()),
                                     u"large.bin", patch_publish::kFileTime, nullptr, 1, &package));
    }
    std::string bytes(package.begin(), package.end());
    Put32(bytes, kRecordCrc, Get32(good, kRecordCrc));
    patch_publish::WriteFile(served, bytes);
  }
  const auto [refusedCode, refusedPeak] = RunLauncher();
  EXPECT_EQ(refusedCode, 4) << patch_publish::ReadFile(install() / "launcher.out");
  EXPECT_LT(refusedPeak, kMostKiB);
  EXPECT_NE(
      patch_publish::ReadFile(install() / "launcher.out").find(packed ? "f000.bin" : "0large.bin"),
      std::string::npos)
      << patch_publish::ReadFile(install() / "launcher.out");
  EXPECT_TRUE(NothingClaimed());
}

INSTANTIATE_TEST_SUITE_P(Placements, SessionLargeFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Packed" : "Loose";
                         });

}  // namespace
}  // namespace patch_session
