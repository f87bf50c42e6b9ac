// A list beyond the caps (bytes or lines) is refused before it is parsed: the built
// Launcher.exe ends with bad data (4) naming the list, installs nothing, and its peak memory
// stays that of a small session whatever the server sent.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "patch/ListLimits.h"
#include "tests/patch_session/SessionFixture.h"
#include "tests/support/SanitizedBuild.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;

// The most the launcher may hold for a refused list: a session's own 64 MiB.
constexpr long kMostKiB = 64 * 1024;

struct Case {
  const char* what;
  const char* line;  // the list's every line
  size_t count;
  const char* cause;
};

const Case kCases[] = {
    {"2,000,000 entries", "data\\extra\\f0000000.bin:20240102020405:10:12345\r\n", 2000000,
     "bytes, more than the"},
    {"short lines within the byte cap", "a:1:1:1\n", patch::kMaxListLines + 1,
     "lines, the most a list may have"},
};

class SessionListLimitsTest : public SessionFixture {};

TEST_F(SessionListLimitsTest, AListBeyondTheCapsIsRefusedBeforeItIsParsed) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    {
      // Freed before the launcher starts: a forked child's peak counts its parent's memory.
      std::string text;
      text.reserve(c.count * std::char_traits<char>::length(c.line));
      for (size_t i = 0; i < c.count; ++i) text += c.line;
      std::vector<uint8_t> package;
      ASSERT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<uint32_t>(text.size()), u"GameDataFileList.txt",
                                     patch_publish::kFileTime, nullptr, 1, &package));
      patch_publish::WriteFile(DataDir() / "_GameDataFileList.txt",
                               std::string(package.begin(), package.end()));
    }
    fs::remove(install() / "launcher.out");
    FetchedSinceLast();

    const pid_t pid = SpawnLauncher();
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const std::string out = patch_publish::ReadFile(install() / "launcher.out");
    EXPECT_NE(out.find("GameDataFileList.txt"), std::string::npos) << out;
    EXPECT_NE(out.find(c.cause), std::string::npos) << out;
    EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
    // A sanitizer's shadow and quarantine are not the launcher's memory.
    if (!testing_support::kAddressSanitized) {
      EXPECT_LT(usage.ru_maxrss, kMostKiB);
    }
  }
}

}  // namespace
}  // namespace patch_session
