// Memory for buffers of many megabytes that are filled right after they are made (a whole
// file read, a decoder's output), and the heap's policy (SetUpHeap).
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

inline constexpr size_t kHugeHeapBytes = size_t{24} << 20;

// The process heap's policy, set once at start-up before threads start:
// - one heap for all threads: a thread's own heap grows a page at a time, a system call each
//   (4,000 in a routine start of 20,000 files), where the main heap grows 128 KiB at a time;
// - freed buffers stay in the heap for the next file: by default a package's or a decoded
//   file's buffer went back to the system and the next one was mapped afresh, a page fault per
//   4 KiB (about 34,000 in a fresh install of 20,000 files, 11,000 with this);
// - its first kHugeHeapBytes are marked for transparent huge pages, so the tables a start builds
//   (the lists and the pack index: some 20 MB for 20,000 files) cost a page fault per 2 MiB
//   instead of one per 4 KiB (7,000 faults in a routine start, about 2,000 with this).
void SetUpHeap();

}  // namespace platform
