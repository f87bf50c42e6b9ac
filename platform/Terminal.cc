#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

int FdOf(std::FILE* stream) {
  return stream != nullptr ? fileno(stream) : -1;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  const int fd = FdOf(stream);
  return fd >= 0 && isatty(fd) == 1;
}

size_t TerminalColumns(std::FILE* stream) {
  const int fd = FdOf(stream);
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace platform
