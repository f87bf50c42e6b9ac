/*
 * Turns a message box request into text, writes it to the descriptor and returns the default
 * answer without waiting for input.
 */
#include "platform/ConsoleMessageBoxHost.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

std::string ConsoleMessageBoxHost::Render(const MessageBoxRequest& request, MessageAnswer answer) {
  std::string out = "[" + request.caption + "] " + request.text + "\n  ";
  if (request.icon != MessageIcon::kNone) {
    out.append("icon: ").append(IconName(request.icon)).append("; ");
  }
  out += "buttons: ";
  bool first = true;
  for (MessageAnswer button : ButtonAnswers(request.buttons)) {
    if (!first) out += "/";
    out.append(AnswerName(button));
    first = false;
  }
  out.append("; answer: ").append(AnswerName(answer)).append("\n");
  return out;
}

MessageAnswer ConsoleMessageBoxHost::Show(const MessageBoxRequest& request) {
  const MessageAnswer answer = DefaultAnswer(request);
  const std::string out = Render(request, answer);
  size_t done = 0;
  // One write may take only part of the text, so the loop resumes at `done`. An interrupted call
  // is repeated; other failures end the output, not the answer.
  while (done < out.size()) {
    const ssize_t n = ::write(m_fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return answer;
}

}  // namespace platform
