// ConsoleMessageBoxHost: shows message boxes as text on a file descriptor (standard error by
// default) and takes the default answer, for runs without a window and before one exists.
//
// Each box is two lines, written in one piece so boxes from several threads never mix:
//   [caption] text
//     icon: warning; buttons: Yes/No; answer: Yes
// (the icon part only when the box has one). Write errors are ignored: a box that cannot be
// shown still yields its default answer. Does not own the descriptor. Thread-safe.
#pragma once

#include <string>

#include "platform/MessageBox.h"

namespace platform {

class ConsoleMessageBoxHost : public MessageBoxHost {
 public:
  explicit ConsoleMessageBoxHost(int fd = 2) : m_fd(fd) {}

  MessageAnswer Show(const MessageBoxRequest& request) override;

  // The text written for `request`, which is answered with `answer`.
  static std::string Render(const MessageBoxRequest& request, MessageAnswer answer);

 private:
  int m_fd;
};

}  // namespace platform
