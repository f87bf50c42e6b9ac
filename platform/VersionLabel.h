// The version label an executable carries: its file version and its zone label, the
// "FileVersion" and "InternalName" strings the launcher checks before it runs a new copy of
// itself.
//
// Linux executables have no version resource, so the label lives in an ELF section named
// ".launcher_version" (LAUNCHER_VERSION_LABEL below puts it there). Its bytes are pairs of
// NUL-terminated texts, key then value:
//
//   "FileVersion" NUL <version> NUL "InternalName" NUL <zone label> NUL
//
// Unknown keys are skipped, so later labels may add pairs. The reader walks the section
// header table of any ELF file (32 or 64 bit, either byte order) with bounded reads: every
// offset and size comes from the file and is checked against the file's size and the caps
// below before it is used, so a damaged or hostile file gives a result, never a fault.
//
// Thread-safe; no state. The file is opened only for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kVersionLabelSection[] = ".launcher_version";
// Caps on what a file can make the reader look at.
inline constexpr size_t kMaxVersionLabelBytes = 4096;
inline constexpr size_t kMaxElfSections = 65535;

struct VersionLabel {
  std::string fileVersion;   // "FileVersion"
  std::string internalName;  // "InternalName", the zone label
};

enum class VersionLabelResult {
  kOk,
  kUnreadable,  // the file cannot be opened or read
  kNotElf,      // no ELF identification, or a class or byte order it does not know
  kMalformed,   // headers, section table or label point outside the file or break a cap
  kNoLabel,     // a sound ELF file without the section
};

// Reads the label of the executable at game path `path`.
VersionLabelResult ReadVersionLabel(std::string_view path, VersionLabel* label);
// The same over the bytes of a whole file.
VersionLabelResult ParseVersionLabel(std::span<const uint8_t> file, VersionLabel* label);
// The running executable's label (/proc/self/exe).
VersionLabelResult ReadOwnVersionLabel(VersionLabel* label);

}  // namespace platform

// Embeds a label in the executable that links the object using it. `used` keeps the compiler
// from dropping the unreferenced array; `retain` keeps the linker's section garbage collection
// from dropping it (GCC 11+, clang 13+; older compilers only get `used`). The texts must be
// string literals; they are joined with separate literals so a value beginning with a digit is
// not read as part of an octal escape.
#if defined(__has_attribute)
#if __has_attribute(retain)
#define LAUNCHER_VERSION_LABEL_RETAIN , retain
#endif
#endif
#ifndef LAUNCHER_VERSION_LABEL_RETAIN
#define LAUNCHER_VERSION_LABEL_RETAIN
#endif

#define LAUNCHER_VERSION_LABEL(fileVersion, zoneLabel)                                         \
  extern "C" __attribute__((section(".launcher_version"), used LAUNCHER_VERSION_LABEL_RETAIN)) \
  const char launcher_version_label[] = "FileVersion\0" fileVersion                            \
                                        "\0"                                                   \
                                        "InternalName\0" zoneLabel "\0"
