// An LD_PRELOAD library that makes storage fail on purpose, as a disk that fills up or breaks
// does: from the N-th file-changing call on, every such call fails (or the process is killed at
// the N-th, as by a power cut).
//
// Counted calls, on regular files only (not standard input, output and error, nor folders):
// write, pwrite, pwrite64, rename, renameat, renameat2, fsync, fdatasync, ftruncate, and open,
// open64, openat, openat64 with any of O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND.
// Only calls through the dynamic symbol table are seen (what glibc does inside stdio is not).
//
// Environment:
//   FAULT_AT=N          the first call to fail (1-based); 0 or unset: count only
//   FAULT_ERRNO=ENOSPC  or EIO (default ENOSPC): the error the failing calls give
//   FAULT_KILL=1        SIGKILL at the N-th call instead of failing it
//   FAULT_COUNT_FILE=P  the number of counted calls so far is written to P as it goes (the
//                       process may leave by _exit or a kill, so nothing waits for a destructor)
//   FAULT_LOG_FILE=P    each counted call is appended to P as "N call path", to tell which
//                       call a failing N is
//   FAULT_PATH=TEXT     only calls on paths that contain TEXT are counted (a failure aimed at
//                       one file, for a test that must not depend on the order of the others)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> g_count{0};
long g_failAt = -1;
int g_errno = ENOSPC;
bool g_kill = false;
int g_countFd = -1;
int g_logFd = -1;
const char* g_pathFilter = nullptr;
bool g_ready = false;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using FdFn = int (*)(int);
using FtruncateFn = int (*)(int, off_t);

__attribute__((constructor)) void Setup() {
  if (const char* at = getenv("FAULT_AT")) g_failAt = atol(at) > 0 ? atol(at) : -1;
  if (const char* e = getenv("FAULT_ERRNO")) g_errno = strcmp(e, "EIO") == 0 ? EIO : ENOSPC;
  if (const char* k = getenv("FAULT_KILL")) g_kill = strcmp(k, "1") == 0;
  if (const char* path = getenv("FAULT_COUNT_FILE")) {
    g_countFd =
        Real<OpenatFn>("openat")(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (const char* path = getenv("FAULT_LOG_FILE")) {
    g_logFd =
        Real<OpenatFn>("openat")(AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  g_pathFilter = getenv("FAULT_PATH");
  g_ready = true;
}

bool IsRegularFd(int fd) {
  if (fd <= 2 || fd == g_countFd || fd == g_logFd) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsWriteOpen(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

// A path that is, or would become, a regular file.
bool IsRegularPath(int dirfd, const char* path) {
  struct stat st;
  if (fstatat(dirfd, path, &st, 0) != 0) return true;
  return S_ISREG(st.st_mode);
}

// The path an open descriptor names, for the filter and the log.
void FdPath(int fd, char* path, size_t size) {
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 1);
  path[length > 0 ? length : 0] = '\0';
}

// Counts one call on `path`; true when it must fail. Kills the process at the N-th in kill mode.
bool Hit(const char* call, const char* path) {
  if (!g_ready) return false;
  if (g_pathFilter != nullptr && strstr(path, g_pathFilter) == nullptr) return false;
  const long n = ++g_count;
  if (g_countFd >= 0) {
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", n);
    Real<PwriteFn>("pwrite")(g_countFd, text, static_cast<size_t>(length), 0);
  }
  if (g_logFd >= 0) {
    char text[4200];
    const int length = snprintf(text, sizeof text, "%ld %s %s\n", n, call, path);
    if (length > 0) {
      Real<WriteFn>("write")(g_logFd, text,
                             static_cast<size_t>(length) < sizeof text ? length : sizeof text - 1);
    }
  }
  if (g_failAt < 0 || n < g_failAt) return false;
  if (g_kill) kill(getpid(), SIGKILL);
  return true;
}

bool HitFd(const char* call, int fd) {
  if (!IsRegularFd(fd)) return false;
  char path[4096];
  FdPath(fd, path, sizeof path);
  return Hit(call, path);
}

template <typename T>
T Fail() {
  errno = g_errno;
  return static_cast<T>(-1);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  if (HitFd(__func__, fd)) return Fail<ssize_t>();
  return Real<WriteFn>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (HitFd(__func__, fd)) return Fail<ssize_t>();
  return Real<PwriteFn>("pwrite")(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  if (HitFd(__func__, fd)) return Fail<ssize_t>();
  return Real<PwriteFn>("pwrite64")(fd, data, size, offset);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (IsWriteOpen(flags) && IsRegularPath(AT_FDCWD, path) && Hit(__func__, path)) {
    return Fail<int>();
  }
  return Real<OpenFn>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (IsWriteOpen(flags) && IsRegularPath(AT_FDCWD, path) && Hit(__func__, path)) {
    return Fail<int>();
  }
  return Real<OpenFn>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (IsWriteOpen(flags) && IsRegularPath(dirfd, path) && Hit(__func__, path)) {
    return Fail<int>();
  }
  return Real<OpenatFn>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (IsWriteOpen(flags) && IsRegularPath(dirfd, path) && Hit(__func__, path)) {
    return Fail<int>();
  }
  return Real<OpenatFn>("openat64")(dirfd, path, flags, mode);
}

int rename(const char* from, const char* to) {
  if (IsRegularPath(AT_FDCWD, from) && Hit(__func__, from)) return Fail<int>();
  return Real<RenameFn>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (IsRegularPath(fromDir, from) && Hit(__func__, from)) return Fail<int>();
  return Real<RenameatFn>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (IsRegularPath(fromDir, from) && Hit(__func__, from)) return Fail<int>();
  return Real<Renameat2Fn>("renameat2")(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
  if (HitFd(__func__, fd)) return Fail<int>();
  return Real<FdFn>("fsync")(fd);
}

int fdatasync(int fd) {
  if (HitFd(__func__, fd)) return Fail<int>();
  return Real<FdFn>("fdatasync")(fd);
}

int ftruncate(int fd, off_t length) {
  if (HitFd(__func__, fd)) return Fail<int>();
  return Real<FtruncateFn>("ftruncate")(fd, length);
}

}  // extern "C"
