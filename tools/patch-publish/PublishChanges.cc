/*
 * Compares the finished jobs with the previous publish's entries and prints the difference. Both
 * sides are matched by path key: the jobs are first folded into one map, then each side's keys are
 * looked up in the other's. As std::map is ordered, each group of names comes out in path key
 * order.
 */
#include "tools/patch-publish/PublishChanges.h"

#include <map>

#include "tools/patch-publish/GameScan.h"

namespace publish {

PublishChanges CompareWithPrevious(const std::vector<PackageJob>& jobs, size_t mainCount,
                                   const PreviousPublish& previous, const std::string& deleteList,
                                   const std::string& previousDeleteList) {
  // The entries as the launcher ends up with them: a translate entry replaces the main one.
  std::map<std::string, const PackageJob*> current;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string key = PathKeyOf(jobs[i].name);
    // With `mainCount` 3, job 3 is a translate entry and replaces a main job of the same key; a
    // second main job with that key would be ignored.
    if (i >= mainCount || current.find(key) == current.end()) current[key] = &jobs[i];
  }
  PublishChanges changes;
  for (const auto& [key, job] : current) {
    const auto before = previous.Entries().find(key);
    if (before == previous.Entries().end()) {
      changes.added.push_back(job->name);
    } else if (static_cast<uint64_t>(before->second.size) != job->size ||
               before->second.crc != job->crc) {
      changes.changed.push_back(job->name);
    } else {
      // Unchanged files skip the byte count below.
      continue;
    }
    changes.bytes += job->size;
  }
  for (const auto& [key, entry] : previous.Entries()) {
    // The spelling reported is the previous publish's, as no current job has this key.
    if (current.find(key) == current.end()) changes.removed.push_back(entry.name);
  }
  changes.deleteListChanged = deleteList != previousDeleteList;
  return changes;
}

void PrintChanges(std::FILE* out, const PublishChanges& changes) {
  for (const std::string& name : changes.added) std::fprintf(out, "added\t%s\n", name.c_str());
  for (const std::string& name : changes.changed) std::fprintf(out, "changed\t%s\n", name.c_str());
  for (const std::string& name : changes.removed) std::fprintf(out, "removed\t%s\n", name.c_str());
  std::fprintf(out, "%zu added, %zu changed, %zu removed, %llu bytes%s\n", changes.added.size(),
               changes.changed.size(), changes.removed.size(),
               static_cast<unsigned long long>(changes.bytes),
               changes.deleteListChanged ? ", delete list changed" : "");
}

}  // namespace publish
