// UpdateCorpus: two versions of a generated game that change as game updates do: tables
// edited in place, a few textures replaced, models with ranges inserted and removed,
// executables rebuilt with a little new code (their later addresses all move), files renamed,
// added and removed. The bytes are deterministic (xorshift), so every run measures the same
// corpus. `divisor` scales the sizes down (1: about 400 MB).
//
// WriteOld writes the old version into `folder`; WriteNew writes the new one into another
// folder from the old one. Both return false (with the cause on standard error) when a file
// cannot be written. Single-threaded.
#pragma once

#include <filesystem>

namespace delta_bench {

bool WriteOld(const std::filesystem::path& folder, int divisor);
bool WriteNew(const std::filesystem::path& oldFolder, const std::filesystem::path& folder,
              int divisor);

}  // namespace delta_bench
