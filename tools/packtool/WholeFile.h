// Whole-file reads and writes for packtool, through platform::File; "-" reads standard input or
// writes standard output. Failures print a message naming the file and the system error to
// stderr and return false.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ByteBuffer.h"

namespace packtool {

// The file name that stands for standard input or output.
inline constexpr std::string_view kStandardStream = "-";

bool ReadWholeFile(std::string_view path, platform::ByteBuffer& contents);

bool WriteWholeFile(std::string_view path, std::span<const uint8_t> contents);

}  // namespace packtool
