// Whole-file reads and writes for packtool, through platform::File. Failures print a message
// naming the file and the system error to stderr and return false.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace packtool {

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& contents);

bool WriteWholeFile(std::string_view path, std::span<const uint8_t> contents);

}  // namespace packtool
