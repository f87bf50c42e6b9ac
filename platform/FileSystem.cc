/*
 * Resolves game paths to real ones and runs one system call, or a short sequence, on the result.
 * ErrnoOf() turns a call's result into the 0-or-errno value that the changing functions return;
 * RenameFile() alone also reports a storage failure. CopyFile() opens both ends and leaves the
 * data to CopyContents(). A FolderListing holds its directory stream from construction to
 * destruction, and Next() steps through it. The calendar functions use no paths.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/GamePath.h"
#include "platform/StorageFault.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

// Call it in the same expression as the system call: temporary path strings live until that
// expression ends, so freeing them cannot change errno first.
int ErrnoOf(int rc) {
  return rc == 0 ? 0 : errno;
}

// Copies everything `in` still has to `out`: in the kernel, or by reads and writes where the
// two files' file systems cannot copy between each other.
int CopyContents(int in, int out) {
  bool inKernel = true;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t copied = -1;
    if (inKernel) {
      // Null offsets make the kernel advance both file positions, so a later fallback to read()
      // and write() goes on where this copy stopped.
      copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (copied < 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        inKernel = false;
        continue;
      }
    } else {
      copied = read(in, buffer, sizeof buffer);
      for (ssize_t written = 0; copied > 0 && written < copied;) {
        const ssize_t n = write(out, buffer + written, static_cast<size_t>(copied - written));
        if (n < 0 && errno != EINTR) return errno;
        if (n > 0) written += n;
      }
    }
    if (copied == 0) return 0;
    if (copied < 0 && errno != EINTR) return errno;
  }
}

// struct tm counts years from 1900 and months from 0: second 0 in UTC arrives as year 70, month 0
// and leaves as 1970, 1.
CalendarTime FromTm(const struct tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

}  // namespace

PathInfo GetPathInfo(std::string_view gamePath) {
  PathInfo info;
  struct stat st;
  if (lstat(ResolveGamePath(gamePath).c_str(), &st) != 0) return info;
  info.kind = S_ISREG(st.st_mode)   ? PathKind::kFile
              : S_ISDIR(st.st_mode) ? PathKind::kFolder
                                    : PathKind::kOther;
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  info.size = static_cast<uint64_t>(st.st_size);
  info.writeTime = st.st_mtim.tv_sec;
  info.accessTime = st.st_atim.tv_sec;
  info.changeTime = st.st_ctim.tv_sec;
  info.writeTimeNs = st.st_mtim.tv_sec * int64_t{1000000000} + st.st_mtim.tv_nsec;
  info.changeTimeNs = st.st_ctim.tv_sec * int64_t{1000000000} + st.st_ctim.tv_nsec;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

PathKind GetPathKind(std::string_view gamePath) {
  return GetPathInfo(gamePath).kind;
}

int MakeFolder(std::string_view gamePath) {
  return ErrnoOf(mkdir(ResolveGamePath(gamePath).c_str(), 0755));
}

int RemoveFile(std::string_view gamePath) {
  return ErrnoOf(unlink(ResolveGamePath(gamePath).c_str()));
}

int RemoveFolder(std::string_view gamePath) {
  return ErrnoOf(rmdir(ResolveGamePath(gamePath).c_str()));
}

int ClearReadOnly(std::string_view gamePath) {
  const std::string path = ResolveGamePath(gamePath);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  // chmod() follows links and would change the file behind this one, so a link is left alone and
  // counts as done.
  if (S_ISLNK(st.st_mode)) return 0;
  // The mask drops the file type bits; a 0444 file becomes 0644.
  return ErrnoOf(chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR));
}

int SetWriteTime(std::string_view gamePath, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return ErrnoOf(utimensat(AT_FDCWD, ResolveGamePath(gamePath).c_str(), times, 0));
}

int RenameFile(std::string_view from, std::string_view to) {
  const std::string target = ResolveGamePath(to);
  const int error = ErrnoOf(rename(ResolveGamePath(from).c_str(), target.c_str()));
  if (error != 0) NoteStorageFailure(error, target, "move");
  return error;
}

int CopyFile(std::string_view from, std::string_view to, mode_t mode) {
  const UniqueFd in(open(ResolveGamePath(from).c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsValid()) return errno;
  const std::string target = ResolveGamePath(to);
  UniqueFd out(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!out.IsValid()) return errno;
  int error = CopyContents(in.Get(), out.Get());
  // open() applies the umask, and ignores `mode` when the file exists: 0775 under umask 022 would
  // give 0755. fchmod() sets the exact bits in both cases.
  if (error == 0 && fchmod(out.Get(), mode) != 0) error = errno;
  // close() can report a delayed write error, so it is called by hand and checked; Release() keeps
  // the destructor from closing again. An earlier error takes precedence.
  if (close(out.Release()) != 0 && error == 0) error = errno;
  if (error != 0) unlink(target.c_str());
  return error;
}

FolderListing::FolderListing(std::string_view gamePath) : path_(ResolveGamePath(gamePath)) {
  dir_ = opendir(path_.empty() ? "." : path_.c_str());
}

FolderListing::~FolderListing() {
  if (dir_) closedir(static_cast<DIR*>(dir_));
}

bool FolderListing::Next(Entry* entry) {
  if (!dir_) return false;
  while (const dirent* d = readdir(static_cast<DIR*>(dir_))) {
    const std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    entry->name = name;
    if (d->d_type == DT_UNKNOWN) {
      struct stat st;
      const std::string full = path_ + "/" + entry->name;
      entry->isFolder = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      entry->isFolder = d->d_type == DT_DIR;
    }
    return true;
  }
  return false;
}

int64_t LocalCalendarToSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = 0;
  // mktime() carries over fields outside their range: month 13 of 2023 becomes January 2024. A
  // time it cannot represent gives -1, the same value as one second before 1970.
  return static_cast<int64_t>(mktime(&tm));
}

CalendarTime UtcCalendar(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm = {};
  gmtime_r(&t, &tm);
  return FromTm(tm);
}

CalendarTime LocalCalendar(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm = {};
  // Daylight saving is applied here but not in LocalCalendarToSeconds(): 10:00 UTC in July is
  // 12:00 in a UTC+1 zone with summer time, and reading that back gives 11:00 UTC.
  localtime_r(&t, &tm);
  return FromTm(tm);
}

int64_t Now() {
  return static_cast<int64_t>(time(nullptr));
}

}  // namespace platform
