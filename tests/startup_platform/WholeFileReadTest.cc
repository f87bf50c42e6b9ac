// Reading a small file whole, as the lists, settings and records are read.
#include <cerrno>
#include <string>

#include "gtest/gtest.h"
#include "platform/AtomicFile.h"
#include "tests/support/TempFolder.h"

namespace platform {
namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 251);
  return bytes;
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
  EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, &out), EFBIG);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadWholeFile("no-such-file", 10, &out), ENOENT);
}

}  // namespace
}  // namespace platform
