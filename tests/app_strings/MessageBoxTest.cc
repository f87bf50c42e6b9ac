/*
 * Checks how message boxes are written, answered and routed. The console tests give
 * platform::ConsoleMessageBoxHost a pipe, no descriptor at all or a bad one, and compare the
 * rendered text and the answer taken without a user. The last test goes through
 * platform::ShowMessageBox and follows the current host as a RecordingMessageBoxHost is installed
 * and then leaves. That host is process-wide state, so the order of the SetMessageBoxHost calls
 * matters there.
 */
#include "platform/MessageBox.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ConsoleMessageBoxHost.h"
#include "tests/app_strings/RecordingMessageBoxHost.h"

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// requested is the default answer named in the box; taken is the one the host must return. They
// differ only where the buttons do not offer the default.
struct ButtonsCase {
  MessageButtons buttons;
  MessageAnswer requested;
  MessageAnswer taken;
  const char* line;  // second line the console writes
};

TEST(ConsoleMessageBoxHost, WritesTheBoxAndTakesTheDefault) {
  const std::vector<ButtonsCase> cases = {
      {MessageButtons::kOk, MessageAnswer::kOk, MessageAnswer::kOk, "buttons: OK; answer: OK"},
      {MessageButtons::kOkCancel, MessageAnswer::kCancel, MessageAnswer::kCancel,
       "buttons: OK/Cancel; answer: Cancel"},
      {MessageButtons::kYesNo, MessageAnswer::kNo, MessageAnswer::kNo,
       "buttons: Yes/No; answer: No"},
      {MessageButtons::kYesNoCancel, MessageAnswer::kCancel, MessageAnswer::kCancel,
       "buttons: Yes/No/Cancel; answer: Cancel"},
      {MessageButtons::kRetryCancel, MessageAnswer::kRetry, MessageAnswer::kRetry,
       "buttons: Retry/Cancel; answer: Retry"},
      {MessageButtons::kAbortRetryIgnore, MessageAnswer::kIgnore, MessageAnswer::kIgnore,
       "buttons: Abort/Retry/Ignore; answer: Ignore"},
      // A default that no button gives falls back to the first button.
      {MessageButtons::kYesNo, MessageAnswer::kOk, MessageAnswer::kYes,
       "buttons: Yes/No; answer: Yes"},
      {MessageButtons::kAbortRetryIgnore, MessageAnswer::kCancel, MessageAnswer::kAbort,
       "buttons: Abort/Retry/Ignore; answer: Abort"},
  };
  for (const ButtonsCase& c : cases) {
    int fds[2];
    // The box is far smaller than a pipe's buffer, so Show can write on this thread before
    // anything reads.
    ASSERT_EQ(::pipe(fds), 0);
    platform::ConsoleMessageBoxHost host(fds[1]);
    const MessageAnswer answer = host.Show(
        {"Disk full \xE2\x9C\x97", "Caption", c.buttons, MessageIcon::kNone, c.requested});
    ::close(fds[1]);
    // The write end is closed by now, so if the host wrote nothing, read reports end of file
    // instead of blocking.
    std::string written(4096, '\0');
    const ssize_t n = ::read(fds[0], written.data(), written.size());
    ::close(fds[0]);
    // A failed read returns -1, which is treated as no output so that the comparison below reports
    // it.
    written.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(answer, c.taken) << c.line;
    // With kNone the second line starts at "buttons:", without an icon part. The three UTF-8 bytes
    // after "Disk full" must come through unchanged.
    EXPECT_EQ(written, std::string("[Caption] Disk full \xE2\x9C\x97\n  ") + c.line + "\n");
  }
}

TEST(ConsoleMessageBoxHost, NamesTheIconWhenThereIsOne) {
  const platform::MessageBoxRequest box{"Text", "Cap", MessageButtons::kOk, MessageIcon::kWarning,
                                        MessageAnswer::kOk};
  // Render takes the answer as an argument and needs no descriptor, so the text can be compared
  // directly.
  EXPECT_EQ(platform::ConsoleMessageBoxHost::Render(box, MessageAnswer::kOk),
            "[Cap] Text\n  icon: warning; buttons: OK; answer: OK\n");
}

TEST(ConsoleMessageBoxHost, AnUnwritableDescriptorStillAnswers) {
  // Writes to descriptor -1 fail, but the caller still needs an answer, so the default must come
  // back regardless.
  platform::ConsoleMessageBoxHost host(-1);
  EXPECT_EQ(
      host.Show({"t", "c", MessageButtons::kYesNo, MessageIcon::kQuestion, MessageAnswer::kNo}),
      MessageAnswer::kNo);
}

TEST(MessageBoxHost, BoxesGoToTheInstalledHostUntilItLeaves) {
  platform::MessageBoxHost* outer = nullptr;
  {
    testing_support::RecordingMessageBoxHost host;
    EXPECT_EQ(platform::ShowMessageBox("Retry?", "Download", MessageButtons::kRetryCancel,
                                       MessageIcon::kError, MessageAnswer::kCancel),
              MessageAnswer::kCancel);
    const std::vector<platform::MessageBoxRequest> boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Retry?");
    EXPECT_EQ(boxes[0].caption, "Download");
    EXPECT_EQ(boxes[0].buttons, MessageButtons::kRetryCancel);
    EXPECT_EQ(boxes[0].icon, MessageIcon::kError);
    // SetMessageBoxHost returns the host it replaces, so installing the same host again reads the
    // current one without changing it.
    outer = platform::SetMessageBoxHost(&host);
    EXPECT_EQ(outer, &host);
  }
  // Back on the console host, which the recording host had replaced.
  platform::MessageBoxHost* console = platform::SetMessageBoxHost(nullptr);
  EXPECT_NE(console, nullptr);
  // Null selects the console host rather than leaving none: the first null call returned it, and
  // this one finds the same host still current.
  EXPECT_EQ(platform::SetMessageBoxHost(nullptr), console);
}

}  // namespace
