// Arbitrary bytes as a pack's index, split list and first data split file; then every entry is
// read back, looked up and checksummed, and the pack's structure checked and mended. Records that
// lie about their data must give failures, never a crash, a read outside a file or an allocation
// beyond what the files can justify.
//
// Input: two little-endian 16-bit lengths, the index bytes, the split list bytes, and the rest
// as pkg001.pkg.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/PackCtrl.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/FuzzScratchFolder.h"

namespace {

// Entries larger than this are only read, not checksummed: the checksum of an unreadable
// entry runs over `size` zero bytes, which is slow without being interesting.
constexpr uint32_t kCrcSizeLimit = 1 << 20;
constexpr size_t kReadLimit = 1 << 20;

// The scratch game folder with the folders this target's files go into.
class ScratchFolder : public testing_support::FuzzScratchFolder {
 public:
  ScratchFolder() : FuzzScratchFolder("fuzz_index_load") { platform::MakeFolder("pkg"); }
};

void WriteFile(const char* path, const uint8_t* data, size_t size) {
  platform::File file = platform::File::Open(path, platform::File::Mode::kWrite);
  if (!file.WriteAll(data, size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchFolder scratch;
  if (size < 4) return 0;
  const size_t indexLength = std::min<size_t>(data[0] | data[1] << 8, size - 4);
  const size_t listLength = std::min<size_t>(data[2] | data[3] << 8, size - 4 - indexLength);
  const uint8_t* index = data + 4;
  const uint8_t* list = index + indexLength;
  const uint8_t* split = list + listLength;
  WriteFile("pkg/pkg.idx", index, indexLength);
  WriteFile("pkg/pkg.sp", list, listLength);
  WriteFile("pkg/pkg001.pkg", split, static_cast<size_t>(data + size - split));

  pack::PackCtrl ctrl;
  ctrl.PackOpen();
  std::vector<uint8_t> dest;
  for (const pack::PkgFileInfo* entry : ctrl.Entries()) {
    dest.assign(std::min<size_t>(entry->size, kReadLimit), 0);
    ctrl.FileRead(entry, dest.data(), static_cast<uint32_t>(dest.size()));
    const core::Tinystr key = pack::EntryKey(*entry);
    if (ctrl.FileFind(key.Text()) == nullptr) abort();  // every loaded entry stays keyed
    uint32_t crc = 0;
    if (entry->size <= kCrcSizeLimit) ctrl.FileCrcGet(key.Text(), &crc);
  }
  // The structural checks and their mend, as a session's start runs them: after the mend the
  // split list agrees with the index.
  for (const pack::StructureFault& fault : ctrl.StructureFaults()) {
    if (pack::DescribeStructureFault(fault).empty()) abort();
  }
  ctrl.StructureRepair();
  for (const pack::StructureFault& fault : ctrl.StructureFaults()) {
    if (fault.kind == pack::StructureFault::Kind::kSplitListDamaged) abort();
  }
  return 0;
}
