// CRC-32C (Castagnoli: reflected polynomial 0x82F63B78, initial value and final exclusive-or
// 0xFFFFFFFF), one implementation per CPU feature set and a dispatcher over them.
//
// Every function continues a checksum: `crc` is the finished CRC-32C of the bytes before
// `data` (0 to start) and the result is the finished CRC-32C of those bytes followed by the
// `size` bytes at `data`, so Extend(Extend(0, a), b) == Extend(0, a followed by b). `data` may
// be null only when `size` is 0. All paths give identical results for every input.
//
// Thread-safe: the functions keep no state; the portable tables and the choice of path are
// set up once, on first use, by whichever thread gets there first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace core::crc32c {

using ExtendFunction = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t size);

// The fastest path this CPU supports, chosen at first use.
uint32_t Extend(uint32_t crc, const uint8_t* data, size_t size);

// One byte per step through one table; the reference the other paths are checked against.
uint32_t ExtendBytewise(uint32_t crc, const uint8_t* data, size_t size);
// Eight bytes per step through eight tables; runs on every CPU.
uint32_t ExtendSlicing8(uint32_t crc, const uint8_t* data, size_t size);
// The SSE4.2 crc32 instruction on three interleaved streams, merged with carry-less
// multiplication. Only when Sse42Supported(): anything else faults on an illegal instruction.
uint32_t ExtendSse42(uint32_t crc, const uint8_t* data, size_t size);
// True when the CPU has both SSE4.2 and PCLMULQDQ.
bool Sse42Supported();

struct Path {
  const char* name;
  ExtendFunction extend;
  bool (*supported)();
};

// Every path, fastest first; tests and benchmarks call them one by one.
std::span<const Path> Paths();
// The first supported entry of Paths(): the one Extend() runs.
const Path& ChosenPath();

}  // namespace core::crc32c
