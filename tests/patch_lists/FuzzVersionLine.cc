// Arbitrary bytes as version.txt: the first line, as the session reads it, is taken as a folder
// name only when it is 1 to kMaxVersionLine bytes of letters, digits, ".", "_", "-", "~" and
// "/" with no "." or ".." step; anything refused says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch/TextLineReader.h"
#include "patch/VersionLine.h"

namespace {

bool AddressCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '~' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  patch::TextLineReader lines(text, patch::TextLineReader::kVersionLine);
  std::string_view line;
  if (!lines.Next(&line)) line = {};
  const std::string problem = patch::VersionLineProblem(line);
  if (!problem.empty()) return 0;
  if (line.empty() || line.size() > patch::kMaxVersionLine) __builtin_trap();
  for (const char c : line) {
    if (!AddressCharacter(c)) __builtin_trap();
  }
  const std::string framed = "/" + std::string(line) + "/";
  if (framed.find("/../") != std::string::npos || framed.find("/./") != std::string::npos) {
    __builtin_trap();
  }
  if (line.find_first_not_of('/') == std::string_view::npos) __builtin_trap();
  return 0;
}
