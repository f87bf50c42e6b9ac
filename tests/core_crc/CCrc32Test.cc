/*
 * Checks CCrc32 on buffers and files: first use from several threads, files around the read chunk
 * size, paths in another letter case, and failed reads. The file tests write pseudo-random bytes
 * into a temporary folder of their own and take the checksum of the same bytes in memory as the
 * expected value.
 */
#include "core/CCrc32.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace core {
namespace {

// Runs first in its own process under CTest, so the threads race to the one-time set-up.
TEST(CCrc32Test, ConcurrentFirstUseAgrees) {
  // The vector has its full size before any thread starts, so each thread holds a stable reference
  // to a slot of its own and needs no lock.
  std::vector<uint32_t> results(4);
  std::vector<std::thread> threads;
  for (uint32_t& result : results) {
    threads.emplace_back([&result] { result = CCrc32().Crc32cBuffer("123456789", 9); });
  }
  for (std::thread& thread : threads) thread.join();
  for (uint32_t result : results) EXPECT_EQ(result, 0xE3069283u);
}

class CCrc32FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six trailing X characters and overwrites them in place, so the pattern
    // must be a writable string.
    std::string pattern = ::testing::TempDir() + "crc32XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // The size seeds the generator, so equal sizes give equal bytes on each run. The stream is a
  // temporary that closes at the end of its statement, so the data has left its buffer before a
  // test opens the file.
  std::vector<uint8_t> Write(const std::string& relative, size_t size) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const std::filesystem::path path = m_dir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
  }
  std::string PathOf(const std::string& relative) const { return (m_dir / relative).string(); }

  CCrc32 m_crc;
  std::filesystem::path m_dir;
};

TEST_F(CCrc32FileTest, WholeFileAcrossChunkBoundaries) {
  // An empty file, a single byte, a file that ends exactly on a chunk boundary, and one with a
  // 13-byte remainder after two chunks.
  const size_t sizes[] = {0, 1, CCrc32::kFileChunk, 2 * CCrc32::kFileChunk + 13};
  for (size_t size : sizes) {
    const std::vector<uint8_t> bytes = Write("f.bin", size);
    // The odd starting value shows whether the call really stores a result, for the empty file as
    // well.
    uint32_t crc = 0xDEADBEEF;
    EXPECT_EQ(m_crc.Crc32cFile(PathOf("f.bin"), &crc), CCrc32::kFileOk) << "size " << size;
    EXPECT_EQ(crc, m_crc.Crc32cBuffer(bytes.data(), bytes.size())) << "size " << size;
  }
}

TEST_F(CCrc32FileTest, PathInAnotherLetterCaseIsFound) {
  const std::vector<uint8_t> bytes = Write("Data/Model.BIN", 1000);
  uint32_t crc = 0;
  EXPECT_EQ(m_crc.Crc32cFile(PathOf("data/model.bin"), &crc), CCrc32::kFileOk);
  EXPECT_EQ(crc, m_crc.Crc32cBuffer(bytes.data(), bytes.size()));
}

TEST_F(CCrc32FileTest, FailuresLeaveTheOutputAlone) {
  std::filesystem::create_directories(m_dir / "folder");
  // An empty path returns kFileOk and still stores nothing, so that result alone does not prove
  // that the output was written.
  const struct {
    std::string path;
    int result;
  } cases[] = {
      {"", CCrc32::kFileOk},
      {PathOf("missing.bin"), CCrc32::kFileUnreadable},
      {PathOf("folder"), CCrc32::kFileUnreadable},
  };
  for (const auto& c : cases) {
    uint32_t crc = 0x12345678;
    EXPECT_EQ(m_crc.Crc32cFile(c.path, &crc), c.result) << "'" << c.path << "'";
    EXPECT_EQ(crc, 0x12345678u) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace core
