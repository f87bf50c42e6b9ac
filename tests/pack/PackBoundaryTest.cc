// The pack at the edges of its records: a record whose stream would end past its split is
// refused by every reader without a large allocation (measured as the growth of the process's
// peak virtual size, which any heap block or mapping raises, touched or not), and a data tail
// down to a single byte past the last record is found and cut back.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pack/PackEntryReader.h"
#include "platform/BigAllocation.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What a refused record may cost at most; the lying records claim hundreds of MiB.
constexpr uint64_t kAllowedGrowth = 64 * kMiB;

// VmPeak and VmSize of /proc/self/status, in bytes.
struct VirtualSize {
  uint64_t peak = 0;
  uint64_t now = 0;
};

VirtualSize ReadVirtualSize() {
  VirtualSize size;
  std::ifstream status("/proc/self/status");
  std::string field;
  uint64_t kib = 0;
  while (status >> field) {
    if (field == "VmPeak:" && status >> kib) size.peak = kib * 1024;
    if (field == "VmSize:" && status >> kib) size.now = kib * 1024;
  }
  return size;
}

// How far `work` raises the peak virtual size. An earlier, larger peak would hide growth below
// it, so the measure insists on a peak close to the current size first.
template <typename Work>
uint64_t PeakGrowth(Work work) {
  const VirtualSize before = ReadVirtualSize();
  EXPECT_GT(before.peak, 0u) << "no VmPeak in /proc/self/status";
  EXPECT_LT(before.peak - before.now, kAllowedGrowth) << "an earlier peak would hide the growth";
  work();
  return ReadVirtualSize().peak - before.peak;
}

class PackBoundaryTest : public PackTest {};

TEST_F(PackBoundaryTest, RecordEndingPastItsSplitIsRefusedWithoutALargeAllocation) {
  HandPack hand;
  const std::string plain = TextBytes(3000);
  const Record real = hand.Add("data\\", "real.txt", plain);
  const uint32_t splitSize = static_cast<uint32_t>(hand.splits[0].size());
  const struct {
    const char* name;
    uint32_t dataOffset;
    uint32_t storedSize;
    uint32_t size;
  } cases[] = {
      {"one byte past the split", 0, splitSize + 1, real.size},
      {"the real stream moved one byte on", 1, real.storedSize, real.size},
      {"a huge stream from the start", 0, 1u << 30, 1u << 30},
      {"a huge stream from the split's end", splitSize, 1u << 29, 1u << 30},
      {"an offset near 4 GiB", 0xFFFFFF00u, 1u << 29, 1u << 30},
  };
  for (const auto& c : cases) {
    Record lie = real;
    lie.name = "lie.txt";
    lie.dataOffset = c.dataOffset;
    lie.storedSize = c.storedSize;
    lie.size = c.size;
    lie.seqNo = 1;
    lie.recordOffset = 292 + 592;
    hand.index = HeaderBytes() + RecordBytes(real) + RecordBytes(lie);
    hand.Write(temp);
    ASSERT_TRUE(Open()) << c.name;
    const pack::PkgFileInfo* entry = ctrl.FileFind(u"data\\lie.txt");
    ASSERT_NE(entry, nullptr) << c.name;
    messages.clear();
    std::vector<uint8_t> dest(8192);
    uint32_t crc = 0;
    pack::PackEntryReader::Status status = pack::PackEntryReader::Status::kOk;
    const uint64_t growth = PeakGrowth([&] {
      EXPECT_FALSE(ctrl.FileRead(entry, dest.data(), static_cast<uint32_t>(dest.size()))) << c.name;
      EXPECT_TRUE(ctrl.FileCrcGet(u"data\\lie.txt", &crc)) << c.name;
      pack::PackEntryReader reader(ctrl);
      status = reader.EntryCrc(*entry).status;
    });
    EXPECT_LT(growth, kAllowedGrowth) << c.name;
    EXPECT_EQ(status, pack::PackEntryReader::Status::kOutOfRange) << c.name;
    const std::vector<std::string> said(2, "lie.txt record does not fit split 1");
    EXPECT_EQ(messages, said) << c.name;
    // The record next to it is untouched by the refusal.
    EXPECT_EQ(Read(ctrl.FileFind(u"data\\real.txt")), plain) << c.name;
  }
  // Last, as it raises the peak: the measure sees a mapping of the size claimed, never touched
  // (counted from the size now: an earlier case in the same process may have left a peak a
  // little above it).
  const size_t claim = 512 * kMiB;
  const VirtualSize before = ReadVirtualSize();
  void* memory = platform::AllocateBig(claim);
  ASSERT_NE(memory, nullptr);
  platform::FreeBig(memory, claim);
  EXPECT_GE(ReadVirtualSize().peak, before.now + claim);
}

// Stream bytes past the last record, down to one, are a tail: found, cut back to the recorded
// end, and the recorded entry still reads. A split that ends exactly at its last stream has none.
TEST_F(PackBoundaryTest, DataTailDownToOneByteIsCutBack) {
  const struct {
    const char* name;
    size_t tail;
  } cases[] = {{"no byte past the record", 0},
               {"one byte past the record", 1},
               {"a page and one byte", 4097}};
  for (const auto& c : cases) {
    HandPack hand;
    const std::string plain = TextBytes(2000);
    hand.Add("data\\", "a.txt", plain);
    const uint64_t recorded = hand.splits[0].size();
    hand.splits[0] += std::string(c.tail, '\x5a');
    hand.Write(temp);
    pack::PackCtrl pack;
    ASSERT_TRUE(pack.PackOpen()) << c.name;
    const std::vector<pack::PackCtrl::DataTail> tails = pack.DataTails();
    ASSERT_EQ(tails.size(), c.tail != 0 ? 1u : 0u) << c.name;
    if (c.tail != 0) {
      EXPECT_EQ(tails[0].splitNo, 1) << c.name;
      EXPECT_EQ(tails[0].recorded, recorded) << c.name;
      EXPECT_EQ(tails[0].actual, recorded + c.tail) << c.name;
    }
    EXPECT_EQ(pack.DataTailsCut().size(), tails.size()) << c.name;
    EXPECT_EQ(File("pkg/pkg001.pkg").size(), recorded) << c.name;
    EXPECT_TRUE(pack.DataTails().empty()) << c.name;
    std::string back(plain.size(), '\0');
    EXPECT_TRUE(pack.FileRead(pack.FileFind(u"data\\a.txt"),
                              reinterpret_cast<uint8_t*>(back.data()),
                              static_cast<uint32_t>(back.size())))
        << c.name;
    EXPECT_EQ(back, plain) << c.name;
  }
}

}  // namespace
}  // namespace pack_test
