// Arbitrary bytes as a single-file package from the patch server, unpacked to memory and to
// disk, with and without the password. A package that lies must be refused, never copied past
// the destination, read outside its file or let allocate beyond its caps.
#include <stdlib.h>
#include <unistd.h>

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

constexpr uint32_t kCapacity = 64 * 1024;

// The scratch game folder with the folders this target's files go into.
class ScratchFolder : public testing_support::FuzzScratchFolder {
 public:
  ScratchFolder() : FuzzScratchFolder("fuzz_packed_file_load") {
    platform::MakeFolder("data");
    platform::MakeFolder("data/db");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchFolder scratch;
  {
    platform::File file = platform::File::Open("data/db/_f.bin", platform::File::Mode::kWrite);
    if (!file.WriteAll(data, size)) abort();
  }
  pack::PackCtrl ctrl;
  ctrl.SetExtractDir(u"out");
  std::vector<uint8_t> dest(kCapacity);
  uint32_t crc = 0;
  for (const char16_t* password : {static_cast<const char16_t*>(nullptr), u"dawn_owl"}) {
    ctrl.PackedFileLoad(u"data\\db\\", dest.data(), kCapacity, u"_f.bin", password, 0, &crc);
  }
  ctrl.PackedFileExtract(nullptr, &crc, u"_f.bin", u"data\\db", 0);
  return 0;
}
