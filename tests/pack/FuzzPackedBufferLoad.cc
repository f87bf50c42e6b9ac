// Arbitrary bytes as a downloaded package held in memory, loaded with and without the password;
// what loads is stored with FileAddPackage and must read back byte for byte. A package that lies
// must be refused, never read outside its bytes, copied past the destination or stored as a
// stream that does not give back the proved bytes.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/PackCtrl.h"
#include "platform/FileSystem.h"
#include "tests/support/FuzzScratchFolder.h"

namespace {

constexpr uint32_t kCapacity = 64 * 1024;
constexpr size_t kSizeField = 292 + 56;  // the record's uncompressed size

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const testing_support::FuzzScratchFolder scratch("fuzz_packed_buffer_load");
  platform::MakeFolder("pkg");
  pack::PackCtrl ctrl;
  ctrl.SetFastCompression(true);
  if (!ctrl.PackOpen() && !(ctrl.IndexSave() && ctrl.IndexLoad())) abort();
  std::vector<uint8_t> dest(kCapacity);
  std::vector<uint8_t> back(kCapacity);
  uint32_t crc = 0;
  for (const char16_t* password : {static_cast<const char16_t*>(nullptr), u"dawn_owl"}) {
    if (!ctrl.PackedBufferLoad(data, size, u"_f.bin", dest.data(), kCapacity, password, 0, &crc)) {
      continue;
    }
    // A package that loads holds a whole record: its size field is what was decoded.
    const uint8_t* sizeField = data + kSizeField;
    const uint32_t length = uint32_t{sizeField[0]} | uint32_t{sizeField[1]} << 8 |
                            uint32_t{sizeField[2]} << 16 | uint32_t{sizeField[3]} << 24;
    const char16_t* path = password ? u"f1.bin" : u"f0.bin";
    if (!ctrl.FileAddPackage(data, size, password, dest.data(), length, path, 0)) abort();
    if (!ctrl.FileRead(ctrl.FileFind(path), back.data(), kCapacity) ||
        !std::equal(dest.begin(), dest.begin() + length, back.begin())) {
      abort();
    }
  }
  platform::RemoveFile("pkg/pkg.idx");
  platform::RemoveFile("pkg/pkg.sp");
  platform::RemoveFile("pkg/pkg.pkg");
  platform::RemoveFile("pkg/pkg001.pkg");
  return 0;
}
