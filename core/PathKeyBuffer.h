// PathKeyBuffer: the path key of a name (Tinystr::PathNormalize's result), made without
// allocating for the names the lists and the pack hold.
//
// Most names are plain relative paths: no leading ".", "\" or "/", no "." or ".." component,
// no tab, CR or LF, at most Tinystr::kMaxPathKey units. Their key is the name with ASCII
// letters lowered and "/" turned into "\", written into the buffer's own area. Any other name
// takes PathNormalize itself, so every key is the one PathNormalize gives.
//
// The buffer owns its text; Text() stays valid while the buffer lives. Not thread-safe.
#pragma once

#include <string_view>

#include "core/TextCodec.h"
#include "core/Tinystr.h"

namespace core {

class PathKeyBuffer {
 public:
  explicit PathKeyBuffer(std::u16string_view name);
  // A NUL-terminated name; null reads as the empty name.
  explicit PathKeyBuffer(const char16_t* name)
      : PathKeyBuffer(std::u16string_view(name ? name : u"", WideLength(name))) {}
  PathKeyBuffer(const PathKeyBuffer&) = delete;
  PathKeyBuffer& operator=(const PathKeyBuffer&) = delete;

  // The key, NUL-terminated.
  const char16_t* Text() const { return m_text; }

 private:
  char16_t m_area[Tinystr::kMaxPathKey + 1];
  Tinystr m_normalized;  // names the plain rule does not cover
  const char16_t* m_text = m_area;
};

}  // namespace core
