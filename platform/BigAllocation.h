// Memory for buffers of many megabytes that are filled right after they are made (a whole
// file read, a decoder's output).
//
// Fresh memory costs a page fault per 4 KiB page on first touch; for 200 MiB that was most of
// a whole-file decode. AllocateBig gives an anonymous mapping aligned to 2 MiB and marked for
// transparent huge pages, so the kernel backs it with 2 MiB pages (measured here: 200 MiB
// first touched in 16 ms instead of 755 ms). Where huge pages are off it is ordinary memory.
// Contents start as zero bytes.
//
// The caller owns the memory and returns it with FreeBig and the same size. Thread-safe.
#pragma once

#include <cstddef>

namespace platform {

// Sizes from which AllocateBig is worth its mapping; below, use operator new.
inline constexpr size_t kBigAllocationBytes = size_t{4} << 20;

// Null when the memory cannot be had.
void* AllocateBig(size_t bytes);
void FreeBig(void* memory, size_t bytes);

// Marks the next `bytes` of the process heap for transparent huge pages, so the tables a start
// builds (the lists and the pack index: some 20 MB for 20,000 files) cost a page fault per
// 2 MiB instead of one per 4 KiB. Once at start-up, before threads start, with the heap set to
// serve `bytes` itself and to keep what is freed at its top (M_MMAP_THRESHOLD and
// M_TRIM_THRESHOLD above `bytes`).
void BackHeapWithHugePages(size_t bytes);

}  // namespace platform
