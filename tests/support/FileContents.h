// Whole files as strings, for tests that set up or check files on disk. Bytes go through
// unchanged (binary mode). Not thread-safe against another writer of the same file.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Every byte of `path`; empty when it is missing or cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing what was there and making its folders first. Throws
// std::filesystem::filesystem_error when a folder cannot be made; a file that cannot be opened
// is left unwritten (a later ReadFile tells).
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
