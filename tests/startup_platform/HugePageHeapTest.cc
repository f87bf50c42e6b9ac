// The heap's start-up range is marked for transparent huge pages, so the tables a start
// builds there cost a page fault per 2 MiB.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/BigAllocation.h"
#include "tests/support/SanitizedBuild.h"

namespace platform {
namespace {

// The "VmFlags" of the mapping that holds `address`, from /proc/self/smaps.
std::string FlagsOfMappingAt(uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = address >= from && address < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

TEST(HugePageHeap, TheHeapAfterSetUpIsMarked) {
  if (testing_support::kAddressSanitized) {
    GTEST_SKIP() << "the sanitizer's allocator does not grow the process heap";
  }
  SetUpHeap();
  // Carved from the marked range: its middle lies past the range's first 2 MiB boundary.
  void* table = std::malloc(kHugeHeapBytes / 2);
  ASSERT_NE(table, nullptr);
  const uintptr_t middle = reinterpret_cast<uintptr_t>(table) + kHugeHeapBytes / 4;
  EXPECT_NE(FlagsOfMappingAt(middle).find(" hg"), std::string::npos) << FlagsOfMappingAt(middle);
  std::free(table);
}

}  // namespace
}  // namespace platform
