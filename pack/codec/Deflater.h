// Compresses a whole buffer into raw deflate data with the stored stream's 64 KiB window.
//
// Deflate() writes at most `capacity` bytes to `out`; level 0 stores, 1-3 parse greedily, 4-9
// lazily with growing search effort (the caller checks the range). Blocks end when the symbol
// buffer fills or the symbol statistics change; the lazy levels also cut them where separate
// codes pay (BlockPlanner), and each block is written as the cheapest block type. kOutputFull
// leaves no usable data; kNoMemory when the work memory (up to about half a megabyte, less for
// small inputs) cannot be had. Reentrant: every call allocates and frees its own state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::codec {

enum class DeflateStatus { kOk, kOutputFull, kNoMemory };

struct DeflateResult {
  DeflateStatus status;
  size_t size;
};

DeflateResult Deflate(const uint8_t* src, size_t srcSize, uint8_t* out, size_t capacity, int level);

// Largest output of Deflate() for srcSize input bytes: no block is larger than its bytes
// stored, and every block but the last covers at least 4096 input bytes.
size_t DeflateBound(size_t srcSize);

}  // namespace pack::codec
