// Copying and reading files whole: the launcher's running copy is made this way, and the lists,
// settings and records are read so.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The bytes repeat only after 7 * 251 = 1757 places, so a block lost or doubled at a power-of-two
// size changes the result. For example, byte 7 is (917 + 1) % 251 = 165.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 251);
  return bytes;
}

TEST(FileCopy, CopiesEveryByteWithTheMode) {
  struct Case {
    const char* name;
    size_t size;
    size_t oldTargetSize;  // 0: no target yet
    mode_t mode;
  };
  // The extra 17 bytes leave a partial last block for power-of-two buffers from 32 bytes up.
  // Writing 1000 bytes over 70000 shows whether the old tail is gone.
  const Case cases[] = {
      {"empty", 0, 0, 0644},
      {"several megabytes, odd size", 3 * 1024 * 1024 + 17, 0, 0755},
      {"over a longer file", 1000, 70000, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder temp;
    temp.Write("from.bin", Pattern(c.size));
    if (c.oldTargetSize > 0) temp.Write("To.bin", std::string(c.oldTargetSize, 'o'));
    // The target is found in any letter case, like every game file.
    ASSERT_EQ(CopyFile("FROM.BIN", c.oldTargetSize > 0 ? "to.bin" : "To.bin", c.mode), 0);
    // Read under the name the target already had: a copy that made a second file "to.bin" would
    // leave the old 'o' bytes here.
    EXPECT_EQ(temp.Read("To.bin"), Pattern(c.size));
    struct stat st;
    ASSERT_EQ(stat("To.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
  }
}

TEST(FileCopy, FailuresLeaveNoTarget) {
  testing_support::TempFolder temp;
  temp.Write("from.bin", "x");
  EXPECT_EQ(CopyFile("missing.bin", "to.bin", 0644), ENOENT);
  EXPECT_FALSE(temp.Exists("to.bin"));
  EXPECT_EQ(CopyFile("from.bin", "no/such/folder/to.bin", 0644), ENOENT);
  // A missing source must be noticed before an existing target is changed, so from.bin still holds
  // "x".
  EXPECT_EQ(CopyFile("missing.bin", "from.bin", 0644), ENOENT);
  EXPECT_EQ(temp.Read("from.bin"), "x");
}

TEST(WholeFileRead, ReadsUpToTheCapAndRefusesMore) {
  struct Case {
    const char* name;
    size_t size;
    size_t maxBytes;
    int error;
  };
  const Case cases[] = {
      {"empty", 0, 10, 0},
      {"exactly the cap", 4096, 4096, 0},
      {"one byte over the cap", 4097, 4096, EFBIG},
      {"larger than the first guess", 3 * 1024 * 1024 + 5, 8 * 1024 * 1024, 0},
      {"far over the cap", 1024 * 1024, 100, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder temp;
    temp.Write("file.bin", Pattern(c.size));
    // The old text must not survive: it is replaced on success and cleared when the file is over
    // the cap.
    std::string out = "stale";
    EXPECT_EQ(ReadWholeFile("file.bin", c.maxBytes, &out), c.error);
    EXPECT_EQ(out, c.error == 0 ? Pattern(c.size) : "");
  }
}

TEST(WholeFileRead, FilesWithoutALengthAreReadToTheirEnd) {
  // The kernel reports no size for these; the reader must not stop at it.
  std::string out;
  ASSERT_EQ(ReadWholeFile("/proc/self/status", 1 << 20, &out), 0);
  EXPECT_NE(out.find("Name:"), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  // With no size to go by, the cap has to be applied to the bytes as they are read.
  EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, &out), EFBIG);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadWholeFile("no-such-file", 10, &out), ENOENT);
}

}  // namespace
}  // namespace platform
