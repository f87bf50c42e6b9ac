/*
 * Builds pack files as byte strings at fixed offsets and gives the tests a controller to open them
 * with. HandPack::Add compresses a payload, appends the stream to a split and a matching record to
 * the index; Write then puts index, split list, key block and splits on disk, which has to happen
 * before Open can load them. The layout is spelled out here, while streams, checksums and the key
 * block come from the program's own codec, CRC and cipher.
 */
#include "tests/pack/PackFixture.h"

#include <cstring>
#include <random>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/codec/StreamCodec.h"

namespace pack_test {

// Stores the low byte first on any host: 0x01020304 becomes 04 03 02 01. It overwrites in place,
// so the string must already reach offset + 4.
void Put32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

void Put64(std::string& bytes, size_t offset, uint64_t value) {
  Put32(bytes, offset, static_cast<uint32_t>(value));
  Put32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t Get32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  // The cast to uint8_t keeps a byte of 0x80 or more from sign-extending over the bytes already
  // gathered.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

std::string HeaderBytes() {
  std::string header(292, '\0');
  std::memcpy(header.data() + 260, "PackVer01", 9);
  Put32(header, 288, 1);
  return header;
}

// Bytes not set here, such as 20 to 23 and 588 to 591, stay zero. Name and dir have 260 bytes each
// and their lengths are not checked; a longer name would run into dir at 320.
std::string RecordBytes(const Record& r) {
  std::string record(592, '\0');
  Put32(record, 0, static_cast<uint32_t>(r.seqNo));
  Put32(record, 4, r.dataOffset);
  Put32(record, 8, r.recordOffset);
  Put32(record, 12, r.storedSize);
  Put32(record, 16, r.crc);
  Put32(record, 24, r.attrib);
  Put64(record, 32, static_cast<uint64_t>(r.timeCreate));
  Put64(record, 40, static_cast<uint64_t>(r.timeAccess));
  Put64(record, 48, static_cast<uint64_t>(r.timeWrite));
  Put32(record, 56, r.size);
  std::memcpy(record.data() + 60, r.name.data(), r.name.size());
  std::memcpy(record.data() + 320, r.dir.data(), r.dir.size());
  Put32(record, 580, r.reserved);
  Put32(record, 584, static_cast<uint32_t>(r.splitNo));
  return record;
}

std::string SplitListBytes(const std::vector<SplitRecord>& splits) {
  std::string bytes;
  for (const SplitRecord& s : splits) {
    std::string record(12, '\0');
    Put32(record, 0, static_cast<uint32_t>(s.splitNo));
    Put32(record, 4, s.storedBytes);
    Put32(record, 8, s.dirty);
    bytes += record;
  }
  return bytes;
}

std::string KeyBlockBytes() {
  std::string block(261, '\0');
  core::PkStreamCipher().Process(core::Deployment().packBlockKey.c_str(),
                                 reinterpret_cast<uint8_t*>(block.data()), 261,
                                 core::PkStreamCipher::kEncipherInPlace);
  return block;
}

std::string Compress(std::string_view plain, int level) {
  std::string stream(pack::StreamCompressBound(plain.size()), '\0');
  // Passed in as the buffer's capacity and returned as the stream's real length, to which the
  // string is then cut.
  size_t length = stream.size();
  // An empty view may carry a null pointer, so empty input is given a real address with length 0.
  const uint8_t none = 0;
  const auto* in = plain.empty() ? &none : reinterpret_cast<const uint8_t*>(plain.data());
  EXPECT_EQ(pack::StreamCompress(reinterpret_cast<uint8_t*>(stream.data()), &length, in,
                                 plain.size(), level),
            pack::kStreamOk);
  stream.resize(length);
  return stream;
}

std::string Package(std::string_view plain, const char16_t* password, int level,
                    const char16_t* name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(plain.data()),
                                 static_cast<uint32_t>(plain.size()), name, 1700000000, password,
                                 level, &bytes));
  return std::string(bytes.begin(), bytes.end());
}

uint32_t Crc(std::string_view bytes) {
  return core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size());
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string TextBytes(size_t size) {
  static constexpr std::string_view kWords[] = {"moon ", "ridge ", "pack ", "index ", "split\n"};
  std::string text;
  // The i / 3 term shifts the pattern so the five words do not simply cycle: the picks start 0, 2,
  // 4, 2, 4, 1. The last word may be cut to hit the exact size.
  for (size_t i = 0; text.size() < size; ++i) text += kWords[(i * 7 + i / 3) % 5];
  text.resize(size);
  return text;
}

Record HandPack::Add(std::string_view dir, std::string_view name, std::string_view plain,
                     int32_t splitNo) {
  // Split numbers start at 1. Asking for split 3 in an empty pack also creates and lists splits 1
  // and 2, both empty.
  while (splits.size() < static_cast<size_t>(splitNo)) {
    splits.emplace_back();
    splitList.push_back({static_cast<int32_t>(splits.size()), 0, 0});
  }
  const std::string stream = Compress(plain);
  Record r;
  // Derived from the index length, so 292 gives 0 and 1476 gives 2; a test that cuts off the last
  // record frees its number.
  r.seqNo = static_cast<int32_t>((index.size() - 292) / 592);
  // Taken before the stream is appended below, so it is where the stream will start.
  r.dataOffset = static_cast<uint32_t>(splits[splitNo - 1].size());
  r.recordOffset = static_cast<uint32_t>(index.size());
  r.storedSize = static_cast<uint32_t>(stream.size());
  r.crc = Crc(plain);
  r.timeCreate = r.timeAccess = r.timeWrite = 1700000000;
  r.size = static_cast<uint32_t>(plain.size());
  r.name = std::string(name);
  r.dir = std::string(dir);
  r.splitNo = splitNo;
  splits[splitNo - 1] += stream;
  splitList[splitNo - 1].storedBytes += r.storedSize;
  index += RecordBytes(r);
  return r;
}

void HandPack::Write(const testing_support::TempFolder& temp, bool withSplitList) const {
  temp.Write("pkg/pkg.idx", index);
  if (withSplitList) temp.Write("pkg/pkg.sp", SplitListBytes(splitList));
  temp.Write("pkg/pkg.pkg", KeyBlockBytes());
  for (size_t i = 0; i < splits.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pkg/pkg%03zu.pkg", i + 1);
    temp.Write(name, splits[i]);
  }
}

PackTest::PackTest() {
  std::filesystem::create_directory("pkg");
  ctrl.SetMessageSink(
      [this](std::u16string_view text) { messages.push_back(core::ToNarrow(text)); });
}

bool PackTest::Open() {
  return ctrl.PackOpen();
}

bool PackTest::Add(std::string_view path, std::string_view bytes) {
  return ctrl.FileAdd(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), core::ToWide(path).c_str(), 1700000000);
}

// Failures return marker text, so a failed comparison shows whether the lookup or the read went
// wrong.
std::string PackTest::Read(const pack::PkgFileInfo* entry) {
  if (entry == nullptr) return "(no entry)";
  std::string bytes(entry->size, '\0');
  if (!ctrl.FileRead(entry, reinterpret_cast<uint8_t*>(bytes.data()), entry->size)) {
    return "(unreadable)";
  }
  return bytes;
}

}  // namespace pack_test
