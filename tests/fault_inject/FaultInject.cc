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
  g_ready = true;
}

bool IsRegularFd(int fd) {
  if (fd <= 2 || fd == g_countFd) return false;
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

// Counts one call; true when it must fail. Kills the process at the N-th in kill mode.
bool Hit() {
  if (!g_ready) return false;
  const long n = ++g_count;
  if (g_countFd >= 0) {
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", n);
    Real<PwriteFn>("pwrite")(g_countFd, text, static_cast<size_t>(length), 0);
  }
  if (g_failAt < 0 || n < g_failAt) return false;
  if (g_kill) kill(getpid(), SIGKILL);
  return true;
}

template <typename T>
T Fail() {
  errno = g_errno;
  return static_cast<T>(-1);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  if (IsRegularFd(fd) && Hit()) return Fail<ssize_t>();
  return Real<WriteFn>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (IsRegularFd(fd) && Hit()) return Fail<ssize_t>();
  return Real<PwriteFn>("pwrite")(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  if (IsRegularFd(fd) && Hit()) return Fail<ssize_t>();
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
  if (IsWriteOpen(flags) && IsRegularPath(AT_FDCWD, path) && Hit()) return Fail<int>();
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
  if (IsWriteOpen(flags) && IsRegularPath(AT_FDCWD, path) && Hit()) return Fail<int>();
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
  if (IsWriteOpen(flags) && IsRegularPath(dirfd, path) && Hit()) return Fail<int>();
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
  if (IsWriteOpen(flags) && IsRegularPath(dirfd, path) && Hit()) return Fail<int>();
  return Real<OpenatFn>("openat64")(dirfd, path, flags, mode);
}

int rename(const char* from, const char* to) {
  if (IsRegularPath(AT_FDCWD, from) && Hit()) return Fail<int>();
  return Real<RenameFn>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (IsRegularPath(fromDir, from) && Hit()) return Fail<int>();
  return Real<RenameatFn>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (IsRegularPath(fromDir, from) && Hit()) return Fail<int>();
  return Real<Renameat2Fn>("renameat2")(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
  if (IsRegularFd(fd) && Hit()) return Fail<int>();
  return Real<FdFn>("fsync")(fd);
}

int fdatasync(int fd) {
  if (IsRegularFd(fd) && Hit()) return Fail<int>();
  return Real<FdFn>("fdatasync")(fd);
}

int ftruncate(int fd, off_t length) {
  if (IsRegularFd(fd) && Hit()) return Fail<int>();
  return Real<FtruncateFn>("ftruncate")(fd, length);
}

}  // extern "C"
