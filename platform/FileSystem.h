// File-system chores on game paths (see GamePath.h for how a game path is resolved).
//
// Plain functions over POSIX calls; results are values, errno values where a caller may want
// to report them. Symbolic links are never followed by the tree operations: a link is an
// entry like a file. Thread-safe; no state.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <memory>

#include <string>
#include <string_view>

namespace platform {

enum class PathKind { kMissing, kFile, kFolder, kOther };

struct PathInfo {
  PathKind kind = PathKind::kMissing;
  bool readOnly = false;  // the owner may not write it
  uint64_t size = 0;
  int64_t writeTime = 0;  // seconds since 1970-01-01 UTC
  int64_t accessTime = 0;
  int64_t changeTime = 0;  // status change: the nearest Linux has to a creation time
  // The same two times in nanoseconds, and the file's identity (device and inode): together
  // they tell a file that was rewritten or replaced, even within one second.
  int64_t writeTimeNs = 0;
  int64_t changeTimeNs = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// The entry's kind and times without following a final symbolic link.
PathInfo GetPathInfo(std::string_view gamePath);
PathKind GetPathKind(std::string_view gamePath);

// 0 or errno.
int MakeFolder(std::string_view gamePath);
int RemoveFile(std::string_view gamePath);
int RemoveFolder(std::string_view gamePath);  // empty folders only
// Makes the file a plain writable file again (the owner may read and write it): 0 or errno.
int ClearReadOnly(std::string_view gamePath);
// Sets the modification time (seconds since 1970-01-01 UTC): 0 or errno.
int SetWriteTime(std::string_view gamePath, int64_t seconds);
// Renames `from` to `to`, replacing an existing file `to` in one step (readers see either the
// old or the new file, never neither): 0 or errno.
int RenameFile(std::string_view from, std::string_view to);

// Copies the contents of the file `from` to a new or emptied file `to` with `mode` (in the
// kernel where it can: copy_file_range), without flushing it to disk: for copies that are
// made again when lost. A failed copy removes `to`. 0 or errno.
int CopyFile(std::string_view from, std::string_view to, mode_t mode);

// One folder's entries, "." and ".." left out, in the order the kernel lists them.
class FolderListing {
 public:
  struct Entry {
    std::string name;
    bool isFolder = false;  // a real folder, not a link to one
  };

  // An unreadable or missing folder gives a listing that is not open.
  explicit FolderListing(std::string_view gamePath);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  // The next entry; false when the listing is exhausted.
  bool Next(Entry* entry);

 private:
  std::string path_;
  void* dir_ = nullptr;  // DIR*
};

// Seconds since 1970-01-01 UTC of the calendar fields read as local time with daylight
// saving off (mktime with tm_isdst = 0).
int64_t LocalCalendarToSeconds(int year, int month, int day, int hour, int minute, int second);

// UTC calendar fields of a time.
struct CalendarTime {
  int year, month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
CalendarTime UtcCalendar(int64_t seconds);
CalendarTime LocalCalendar(int64_t seconds);

// Seconds since 1970-01-01 UTC now.
int64_t Now();

}  // namespace platform
