// FolderListingCache: the entries of folders, listed once and then kept current from the
// kernel's change events (inotify), for the case-insensitive lookups of GamePath.h.
//
// A folder is watched before it is listed, so a change during the listing is applied after it.
// A lookup first applies every queued event (a created or moved-in name is added, a removed
// or moved-out name removed; a folder that was removed or moved itself, and every folder
// after a queue overflow, is forgotten), then checks that the folder path still names the
// watched folder (same device and inode: the working folder or a parent may have changed).
// Where inotify or a watch is refused, or more than kMaxFolders are kept, folders are listed
// at each lookup or the kept listings start afresh.
//
// Owns its inotify descriptor and watches. Thread-safe: one mutex guards everything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/UniqueFd.h"

namespace platform {

class FolderListingCache {
 public:
  static constexpr size_t kMaxFolders = 1024;

  FolderListingCache() = default;
  FolderListingCache(const FolderListingCache&) = delete;
  FolderListingCache& operator=(const FolderListingCache&) = delete;

  // The entry of `folder` ("" for the working folder; otherwise ending in "/") that equals
  // `name` ignoring ASCII case, the first in byte order; empty when there is none or the folder
  // cannot be listed.
  std::string FindIgnoringCase(const std::string& folder, std::string_view name);

  // Folder listings made so far.
  uint64_t ListingCount() const;

 private:
  // The entries of one folder by their lowered names.
  struct Listing {
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::unordered_map<std::string, std::vector<std::string>> byLower;

    void Add(std::string_view name);
    void Remove(std::string_view name);
    std::string Find(std::string_view name) const;
  };

  // Applies the queued events; false when they cannot be read (everything is forgotten).
  bool ApplyEvents();
  void ApplyEvent(int watch, uint32_t mask, std::string_view name);
  void Forget(const std::string& folder);
  void ForgetAll();
  bool List(const std::string& folder, Listing* listing);

  mutable std::mutex m_mutex;
  UniqueFd m_events;             // the inotify descriptor; invalid until the first listing
  bool m_eventsRefused = false;  // inotify is not available: list every time
  std::unordered_map<std::string, Listing> m_listings;          // by folder path
  std::unordered_map<int, std::vector<std::string>> m_folders;  // watch -> folder paths
  uint64_t m_listingCount = 0;
};

}  // namespace platform
