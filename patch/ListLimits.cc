/*
 * Decides whether a file list is too large and words the refusal; an empty string lets the list go
 * on. One check trusts the size in the package's record, the other counts lines in text already
 * unpacked.
 */
#include "patch/ListLimits.h"

#include <cstring>

#include "pack/PackageFormat.h"
#include "pack/PackageReader.h"
#include "platform/File.h"

namespace patch {

std::string ListPackageBeyondLimit(std::string_view packagePath) {
  uint8_t head[pack::package_format::kStreamOffset];
  platform::File file = platform::File::Open(packagePath, platform::File::Mode::kRead);
  if (file.ReadAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return "";
  const pack::PackageReader reader(head, sizeof head);
  const uint64_t bytes = reader.Record().size;
  if (bytes <= kMaxListBytes) return "";
  return "a list of " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(kMaxListBytes) + " a list may have";
}

std::string ListLinesBeyondLimit(std::string_view text) {
  size_t lines = 0;
  // Stops at the first line past the limit, so the refusal can say only "more than". Both "a\nb"
  // and "a\nb\n" count 2: after a final "\n" nothing is left to count.
  for (const char* at = text.data(); at != nullptr && lines <= kMaxListLines;) {
    const size_t left = static_cast<size_t>(text.data() + text.size() - at);
    const void* end = std::memchr(at, '\n', left);
    // A last line without its terminator counts too.
    if (end == nullptr) {
      if (left > 0) ++lines;
      break;
    }
    ++lines;
    at = static_cast<const char*>(end) + 1;
  }
  if (lines <= kMaxListLines) return "";
  return "a list of more than " + std::to_string(kMaxListLines) +
         " lines, the most a list may have";
}

}  // namespace patch
