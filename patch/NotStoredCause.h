// The cause of a listed file that a session did not store, in the words the console, the
// status line and the error report give it:
//
//   data\a.bin: the package is cut short or damaged: its record claims more bytes than it holds
//   data\a.bin: its bytes have CRC-32C 0x1234abcd, the list names 0x89abcdef
//   readme.txt: not stored: Permission denied
//
// A package that does not decode, or whose bytes are not the listed ones, is bad data from the
// server (exit status 4); a file that could not be written for a one-off local reason, or not
// fetched, is another failure (1): a failure that repeats (no space, read-only, I/O) stops the
// session as a storage failure instead (platform/StorageFault.h, 5). The name is the list's,
// printed escaped. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "pack/PackageReader.h"
#include "patch/SessionResult.h"

namespace patch {

// A package that did not decode to `listedSize` bytes, as `status` found it; kOk here means
// the decoder had no memory for that size.
Cause PackageNotDecodedCause(std::u16string_view name, pack::PackageReader::Status status,
                             uint32_t listedSize);
Cause CrcMismatchCause(std::u16string_view name, uint32_t decodedCrc, uint32_t listedCrc);
// Writing or moving the file failed with `errorNumber` (errno).
Cause NotWrittenCause(std::u16string_view name, int errorNumber);
// The package did not arrive (its transfer ended without it).
Cause NotFetchedCause(std::u16string_view name);

}  // namespace patch
