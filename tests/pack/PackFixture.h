// Shared by the pack tests: a fresh game folder (the working folder) with an empty "pkg"
// folder, a controller that records its messages, and pack files written by hand, byte by
// byte at the documented offsets, so that the tests never build their expectations with the
// code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackCtrl.h"
#include "tests/support/TempFolder.h"

namespace pack_test {

// Every field of one 592-byte index record.
struct Record {
  int32_t seqNo = 0;
  uint32_t dataOffset = 0;
  uint32_t recordOffset = 0;
  uint32_t storedSize = 0;
  uint32_t crc = 0;
  uint32_t attrib = 0x20;
  int64_t timeCreate = 0;
  int64_t timeAccess = 0;
  int64_t timeWrite = 0;
  uint32_t size = 0;
  std::string name;
  std::string dir;
  uint32_t reserved = 0;
  int32_t splitNo = 1;
};

struct SplitRecord {
  int32_t splitNo;
  uint32_t storedBytes;
  uint32_t dirty;
};

void Put32(std::string& bytes, size_t offset, uint32_t value);
void Put64(std::string& bytes, size_t offset, uint64_t value);
uint32_t Get32(std::string_view bytes, size_t offset);

std::string HeaderBytes();
std::string RecordBytes(const Record& record);
std::string SplitListBytes(const std::vector<SplitRecord>& splits);
// 261 zero bytes enciphered with the deployment's pack block key.
std::string KeyBlockBytes();
// A stored stream (level 9) and the CRC-32C of the plain bytes.
std::string Compress(std::string_view plain, int level = 9);
uint32_t Crc(std::string_view bytes);
// `size` bytes that no compressor can shrink, the same for a given seed.
std::string RandomBytes(size_t size, uint32_t seed);
// Text that compresses well.
std::string TextBytes(size_t size);
// A package of `plain` as the publisher builds it (record name `name`, a fixed time), enciphered
// with `password` when one is given.
std::string Package(std::string_view plain, const char16_t* password = nullptr, int level = 9,
                    const char16_t* name = u"x.dds");

// A pack built by hand: index, split list and split files as strings.
struct HandPack {
  std::string index = HeaderBytes();
  std::vector<std::string> splits;  // contents of pkg001.pkg, pkg002.pkg, ...
  std::vector<SplitRecord> splitList;
  // Appends `plain` to split `splitNo` (made as needed) and its record to the index; returns
  // the record written.
  Record Add(std::string_view dir, std::string_view name, std::string_view plain,
             int32_t splitNo = 1);
  // Writes pkg.idx, pkg.sp, pkg.pkg and the split files into ".\pkg".
  void Write(const testing_support::TempFolder& temp, bool withSplitList = true) const;
};

class PackTest : public ::testing::Test {
 protected:
  PackTest();

  // Opens the pack in ".\pkg" as the launcher does; the result of PackOpen.
  bool Open();
  // Adds `bytes` as `path` with a fixed time; the result of FileAdd.
  bool Add(std::string_view path, std::string_view bytes);
  // The entry's bytes read back (empty when FileRead fails).
  std::string Read(const pack::PkgFileInfo* entry);
  std::string File(std::string_view relative) const { return temp.Read(relative); }

  testing_support::TempFolder temp;
  pack::PackCtrl ctrl;
  std::vector<std::string> messages;
};

}  // namespace pack_test
