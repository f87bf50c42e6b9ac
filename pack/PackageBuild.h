// PackageBuild: makes the single-file package the patch server publishes for one file
// (PackageFormat.h); the pack controller's PackedFileExtract / PackedFileLoad read it.
//
// The package holds the standard header, a record with crc, size, the three times, attribute
// 0x20, the name, storedSize = the whole package's length, dataOffset 884 and recordOffset
// 292, then the stream compressed at `level`, enciphered as a whole when `password` is not
// null. The launcher only deciphers packages whose path contains "\data\db" or "map.nif".
// False (`package` emptied) when the input exceeds the caps, the name does not fit the record
// or compression fails. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace pack {

bool PackageBuild(const uint8_t* data, uint32_t length, const char16_t* name, int64_t time,
                  const char16_t* password, int level, std::vector<uint8_t>* package);

}  // namespace pack
