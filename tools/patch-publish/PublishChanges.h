// PublishChanges: what a publish changes for the launchers, compared with the previous publish.
//
// An entry is compared by its path key as the launcher sees the lists (the translate list
// overriding the main list): added when the previous publish had no entry there, changed when
// its size or CRC-32C differs (a new time alone fetches nothing), removed when only the
// previous publish has it. `bytes` is the size of the added and changed files: what a launcher
// that is up to date fetches. A different delete list counts as a change as well.
//
// Pure; the jobs must have their CRC-32C (RunJobs done).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/PreviousPublish.h"

namespace publish {

struct PublishChanges {
  std::vector<std::string> added;
  std::vector<std::string> changed;
  std::vector<std::string> removed;
  uint64_t bytes = 0;
  bool deleteListChanged = false;

  bool Empty() const {
    return added.empty() && changed.empty() && removed.empty() && !deleteListChanged;
  }
};

// `mainCount`: the jobs before it form the main list. `deleteList`: the list this publish
// writes; `previousDeleteList`: the previous one (both empty when none).
PublishChanges CompareWithPrevious(const std::vector<PackageJob>& jobs, size_t mainCount,
                                   const PreviousPublish& previous, const std::string& deleteList,
                                   const std::string& previousDeleteList);

// One line per file ("added\tNAME\tSIZE", "changed\tNAME\tSIZE", "removed\tNAME"), then
// "N added, N changed, N removed, BYTES bytes[, delete list changed]".
void PrintChanges(std::FILE* out, const PublishChanges& changes);

}  // namespace publish
