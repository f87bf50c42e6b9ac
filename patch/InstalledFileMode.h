// The permission bits a loose file is installed with. The lists carry none, so they come from
// the file itself: "Game.bin" (any letter case, in any folder) and every file that starts as a
// program does (an ELF header, or "#!" for a script) is executable, 0755; everything else is
// 0644. Applied at every store, so an update keeps a program executable. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace patch {

inline constexpr uint32_t kProgramMode = 0755;
inline constexpr uint32_t kDataMode = 0644;

// `name` is the list's game path; `data` the file's first `size` bytes (or all of them).
uint32_t InstalledFileMode(std::u16string_view name, const uint8_t* data, size_t size);

}  // namespace patch
