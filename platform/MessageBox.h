// Modal message boxes: the one way the launcher asks the player something or tells of a fault.
//
// A box has a text, a caption, a set of buttons, an icon and a default answer; showing it
// returns the answer taken. Texts are UTF-8 (callers convert their UTF-16 texts). The box goes
// to the process-wide current host: a console host that writes it to standard error and takes
// the default answer, until a window host (or a test's recording host) is installed.
//
// Thread-safety: ShowMessageBox may be called from any thread; the host decides how it gets
// the box in front of the player. Install hosts before other threads start showing boxes; an
// installed host must outlive its installation. No exceptions, no allocation failures reported.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };
enum class MessageAnswer { kOk, kCancel, kYes, kNo, kRetry, kAbort, kIgnore };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kNone;
  MessageAnswer defaultAnswer = MessageAnswer::kOk;
};

// Shows boxes; implemented by the console host, the window host and tests.
class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// The answers of the buttons, in the order the buttons stand.
std::span<const MessageAnswer> ButtonAnswers(MessageButtons buttons);
// The request's default answer when one of its buttons gives it, otherwise the first button's.
MessageAnswer DefaultAnswer(const MessageBoxRequest& request);
// Button label and plain names for logs: "OK", "Cancel", "Yes", ...; "error", "warning", ...
std::string_view AnswerName(MessageAnswer answer);
std::string_view IconName(MessageIcon icon);

// Installs `host` as the current host and returns the one it replaces; null reinstalls the
// console host. The caller keeps ownership.
MessageBoxHost* SetMessageBoxHost(MessageBoxHost* host);

// Shows the box on the current host and returns the answer taken.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);
MessageAnswer ShowMessageBox(std::string_view text, std::string_view caption,
                             MessageButtons buttons = MessageButtons::kOk,
                             MessageIcon icon = MessageIcon::kNone,
                             MessageAnswer defaultAnswer = MessageAnswer::kOk);

}  // namespace platform
