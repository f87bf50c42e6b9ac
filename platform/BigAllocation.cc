#include "platform/BigAllocation.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t Rounded(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void* AllocateBig(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t size = Rounded(bytes);
  // One huge page more than needed, so an aligned range fits; the rest is given back at once.
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = Rounded(start);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* memory = reinterpret_cast<void*>(aligned);
  // Advice only: without huge pages the mapping works as ordinary memory.
  madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

void FreeBig(void* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, Rounded(bytes));
}

void SetUpHeap() {
  mallopt(M_ARENA_MAX, 1);
  // Where the allocator's own adaptive thresholds end up at most.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // The block extends the heap untouched; freed, it stays there as the heap's top (below both
  // thresholds), and the allocations after it are carved from the marked range.
  void* block = std::malloc(kHugeHeapBytes);
  if (block == nullptr) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = Rounded(start);
  const uintptr_t end = (start + kHugeHeapBytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace platform
