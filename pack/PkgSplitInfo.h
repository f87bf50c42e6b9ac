// PkgSplitInfo: one data split file as the split list records it (SplitListFormat.h). Plain
// data owned by the controller's split list.
#pragma once

#include <cstdint>

#include "core/NedAllocatedObject.h"

namespace pack {

struct PkgSplitInfo : core::NedAllocatedObject {
  int32_t splitNo = 0;       // 1-based position in the list
  uint32_t storedBytes = 0;  // every stored byte ever appended; removal does not lower it
  uint32_t dirty = 0;        // 1 once an entry stored in the split was removed
};

}  // namespace pack
