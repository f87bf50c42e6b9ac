// Adler-32 checksum (sum of bytes and sum of sums, both modulo 65521) of the stream trailer.
//
// Adler32(1, data, size) is the checksum of `size` bytes; passing an earlier result continues
// it over more data. Pure function, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::codec {

inline constexpr uint32_t kAdler32Initial = 1;

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace pack::codec
