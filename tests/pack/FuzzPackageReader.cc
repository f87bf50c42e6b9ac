// Arbitrary bytes as a downloaded package held in memory, checked and decoded with
// PackageReader with and without the password; what decodes is stored with FileAddPackage
// (its stream kept when the decode proved it the stored form) and must read back byte for byte.
// A package that lies must be refused, never read outside its bytes, decoded past the
// destination or stored as a stream that does not give back the proved bytes. The same bytes
// as a package file, decoded in pieces (PackageFileDecoder) with their stream going into the
// pack as a streamed entry, must get the same verdict, CRC and bytes, and read back the same.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/CCrc32.h"
#include "pack/PackCtrl.h"
#include "pack/PackageFileDecoder.h"
#include "pack/PackageReader.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/FuzzScratchFolder.h"

namespace {

constexpr uint32_t kCapacity = 64 * 1024;

class Collect final : public pack::StreamOutput {
 public:
  bool Write(const uint8_t* bytes, size_t length) override {
    if (length > kCapacity + 1 - this->bytes.size()) abort();
    this->bytes.insert(this->bytes.end(), bytes, bytes + length);
    return true;
  }
  std::vector<uint8_t> bytes;
};

class IntoPack final : public pack::StreamOutput {
 public:
  explicit IntoPack(pack::PackCtrl& ctrl) : m_ctrl(ctrl) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    return m_ctrl.EntryStreamWrite(bytes, length);
  }

 private:
  pack::PackCtrl& m_ctrl;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const testing_support::FuzzScratchFolder scratch("fuzz_packed_buffer_load");
  platform::MakeFolder("pkg");
  pack::PackCtrl ctrl;
  ctrl.SetFastCompression(true);
  if (!ctrl.PackOpen() && !(ctrl.IndexSave() && ctrl.IndexLoad())) abort();
  // One byte of room past the capacity the reader is given: it must stay untouched.
  std::vector<uint8_t> dest(kCapacity + 1);
  std::vector<uint8_t> back(kCapacity);
  for (const char* password : {static_cast<const char*>(nullptr), "dawn_owl"}) {
    // Exactly the input's bytes, so a read past them is caught; deciphered in place.
    std::vector<uint8_t> bytes(data, data + size);
    pack::PackageReader reader(bytes.data(), bytes.size());
    dest[kCapacity] = 0xA5;
    const pack::PackageReader::Decoded decoded = reader.Decode(0, password, dest.data(), kCapacity);
    if (dest[kCapacity] != 0xA5) abort();
    if (decoded.status != pack::PackageReader::Status::kOk) continue;
    const uint32_t length = reader.Record().size;
    if (length > kCapacity || decoded.crc != core::CCrc32().Crc32cBuffer(dest.data(), length)) {
      abort();
    }
    const char16_t* path = password ? u"f1.bin" : u"f0.bin";
    const uint8_t* stream = decoded.storedStreamLength != 0 ? reader.Stream() : nullptr;
    if (!ctrl.FileAddPackage(dest.data(), length, decoded.crc, stream, decoded.storedStreamLength,
                             path, 0)) {
      abort();
    }
    if (!ctrl.FileRead(ctrl.FileFind(path), back.data(), kCapacity) ||
        !std::equal(dest.begin(), dest.begin() + length, back.begin())) {
      abort();
    }
  }
  platform::File written = platform::File::Open("in.pkg", platform::File::Mode::kWrite);
  if (!written.WriteAll(data, size) || !written.Close()) abort();
  for (const char* password : {static_cast<const char*>(nullptr), "dawn_owl"}) {
    std::vector<uint8_t> bytes(data, data + size);
    pack::PackageReader reader(bytes.data(), bytes.size());
    const pack::PackageReader::Decoded whole = reader.Decode(0, password, dest.data(), kCapacity);
    platform::File file = platform::File::Open("in.pkg", platform::File::Mode::kRead);
    pack::PackageFileDecoder decoder(file);
    Collect decodedBytes;
    IntoPack stream(ctrl);
    pack::PackageFileDecoder::Outputs outputs;
    outputs.data = &decodedBytes;
    outputs.stream = &stream;
    if (!ctrl.EntryStreamBegin()) abort();
    const pack::PackageFileDecoder::Decoded pieces =
        decoder.Decode(0, password, kCapacity, outputs);
    if (pieces.status != whole.status ||
        pieces.failure != pack::PackageFileDecoder::Failure::kNone) {
      abort();
    }
    if (pieces.status != pack::PackageReader::Status::kOk) {
      ctrl.EntryStreamAbandon();
      continue;
    }
    const uint32_t length = reader.Record().size;
    if (pieces.crc != whole.crc || decodedBytes.bytes.size() != length ||
        !std::equal(decodedBytes.bytes.begin(), decodedBytes.bytes.end(), dest.begin())) {
      abort();
    }
    const char16_t* path = password ? u"s1.bin" : u"s0.bin";
    if (!ctrl.EntryStreamFinish(length, pieces.crc, pieces.streamLength, path, 0)) abort();
    if (!ctrl.FileRead(ctrl.FileFind(path), back.data(), kCapacity) ||
        !std::equal(dest.begin(), dest.begin() + length, back.begin())) {
      abort();
    }
  }
  platform::RemoveFile("in.pkg");
  platform::RemoveFile("pkg/pkg.idx");
  platform::RemoveFile("pkg/pkg.sp");
  platform::RemoveFile("pkg/pkg.pkg");
  platform::RemoveFile("pkg/pkg001.pkg");
  return 0;
}
