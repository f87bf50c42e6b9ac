// Case-insensitive name lookups in game folders, remembered between calls.
//
// ResolveGamePath() looks up every component that does not exist as written, and a fresh
// install asks about a new file's name just before creating it, in folders that grow to
// thousands of entries. Listing the folder each time made an install quadratic, so the names
// of each folder listed are kept: folder path -> the folder's stamp (device, inode, birth,
// change and modification times in nanoseconds, size, link count) when listed, and its names
// by ASCII-lower-cased form. A lookup stats the folder and uses the kept names only while the
// stamp is unchanged; otherwise it lists the folder again. Relative folders are kept by their
// path, so after a change of working folder the stamp (inode, birth time) tells them apart.
//
// Creating an entry changes the folder's mtime, so without help every file the launcher
// creates would force a new listing. The platform layer's own changes (File, FileSystem,
// AtomicFile) therefore report themselves through FolderEntryChange: it stats the folder
// before and after the change and, when the stamp before equals the kept one, updates the
// kept names and takes the new stamp. A change by another process made before ours still
// forces a new listing; one made during ours (between the two stats) stays unseen until the
// folder changes again. The stamp relies on the kernel giving a folder a new mtime after it
// has been stat'ed (fine-grained timestamps, Linux 6.13 and later on ext4, xfs, btrfs, tmpfs);
// with coarse timestamps a change within the same clock tick as a listing can go unseen.
// Changes made around the platform layer (plain rename() elsewhere) only cost a new listing.
//
// Bounds: at most kMaxCachedFolderNames names are kept in all; a listing that does not fit
// is not kept, and one that would overflow the cache empties it first. Thread-safe (one
// mutex over the kept folders).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kMaxCachedFolderNames = 200000;

// What a folder looked like when its names were read; any change of its entries changes it.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t birthNs = 0;  // 0 where the file system does not report it
  int64_t changeNs = 0;
  int64_t modifyNs = 0;
  uint64_t size = 0;
  uint64_t links = 0;
  bool operator==(const FolderStamp&) const = default;
};

// The entry of `folder` ("" is the working folder; otherwise ending in '/') that equals
// `name` ignoring ASCII case, the first in byte order when several do; empty when there is
// none or the folder cannot be listed.
std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name);

// Tells the cache about one entry the platform layer creates, replaces or removes. Construct
// it before the change with the entry's resolved path, call Done() after a successful one.
// Costs nothing for folders that are not kept.
class FolderEntryChange {
 public:
  explicit FolderEntryChange(const std::string& path);
  FolderEntryChange(const FolderEntryChange&) = delete;
  FolderEntryChange& operator=(const FolderEntryChange&) = delete;

  // The entry now exists (`exists`) or no longer does.
  void Done(bool exists);

 private:
  std::string folder_;
  std::string name_;
  bool kept_ = false;  // the folder was in the cache and stat'ed before the change
  FolderStamp before_;
};

}  // namespace platform
