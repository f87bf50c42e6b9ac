/*
 * Moves a complete file between memory and either a named path or a standard stream. The two kinds
 * of source need different handling: a named file is sized first and read in one call, while a
 * stream is collected in blocks until it ends. Each failure leaves through the local Fail, whose
 * false result the callers pass on.
 */
#include "tools/packtool/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/File.h"

namespace packtool {
namespace {

// Takes the error code as a value, so it is captured before printing can change errno.
bool Fail(const char* what, std::string_view path, int error) {
  std::fprintf(stderr, "packtool: cannot %s %.*s: %s\n", what, static_cast<int>(path.size()),
               path.data(), std::strerror(error));
  return false;
}

}  // namespace

bool ReadWholeFile(std::string_view path, platform::ByteBuffer& contents) {
  if (path == kStandardStream) {
    contents.clear();
    uint8_t buffer[65536];
    // fread returns 0 both at the end of input and on an error; ferror after the loop tells them
    // apart.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
      contents.insert(contents.end(), buffer, buffer + n);
    }
    return std::ferror(stdin) ? Fail("read", "standard input", errno) : true;
  }
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return Fail("open", path, file.Error());
  const int64_t size = file.Size();
  if (size < 0) return Fail("read", path, errno);
  contents.resize(static_cast<size_t>(size));
  // A short read counts as a failure too, for example when the file shrank after its size was
  // taken.
  if (file.Read(contents.data(), contents.size()) != size) return Fail("read", path, errno);
  return true;
}

bool WriteWholeFile(std::string_view path, std::span<const uint8_t> contents) {
  if (path == kStandardStream) {
    // Output is buffered, so a full disk may show up only when flushing; without the flush here
    // the command could report success for lost data.
    if (std::fwrite(contents.data(), 1, contents.size(), stdout) != contents.size() ||
        std::fflush(stdout) != 0) {
      return Fail("write", "standard output", errno);
    }
    return true;
  }
  platform::File file = platform::File::Open(path, platform::File::Mode::kWrite);
  if (!file.IsOpen()) return Fail("create", path, file.Error());
  // Closing is part of the test because a write error can surface that late.
  if (!file.WriteAll(contents.data(), contents.size()) || !file.Close()) {
    return Fail("write", path, errno);
  }
  return true;
}

}  // namespace packtool
