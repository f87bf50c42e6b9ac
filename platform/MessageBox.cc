/*
 * Passes each message box to one process-wide host and holds the tables that tie a button set to
 * its possible answers. Both ShowMessageBox overloads end in the host's Show; a null g_host stands
 * for the console host, which is created at first need. DefaultAnswer uses the same tables to
 * settle on an answer that the box really offers.
 */
#include "platform/MessageBox.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/ConsoleMessageBoxHost.h"

namespace platform {
namespace {

using enum MessageAnswer;

// The order within each array matters: the first entry is what DefaultAnswer falls back to.
constexpr std::array kOkAnswers{kOk};
constexpr std::array kOkCancelAnswers{kOk, kCancel};
constexpr std::array kYesNoAnswers{kYes, kNo};
constexpr std::array kYesNoCancelAnswers{kYes, kNo, kCancel};
constexpr std::array kRetryCancelAnswers{kRetry, kCancel};
constexpr std::array kAbortRetryIgnoreAnswers{kAbort, kRetry, kIgnore};

// The host used while no other is installed; never destroyed, so boxes shown while the
// process ends still have somewhere to go.
MessageBoxHost& ConsoleHost() {
  static ConsoleMessageBoxHost* host = new ConsoleMessageBoxHost();
  return *host;
}

std::atomic<MessageBoxHost*> g_host{nullptr};

}  // namespace

std::span<const MessageAnswer> ButtonAnswers(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return kOkAnswers;
    case MessageButtons::kOkCancel:
      return kOkCancelAnswers;
    case MessageButtons::kYesNo:
      return kYesNoAnswers;
    case MessageButtons::kYesNoCancel:
      return kYesNoCancelAnswers;
    case MessageButtons::kRetryCancel:
      return kRetryCancelAnswers;
    case MessageButtons::kAbortRetryIgnore:
      return kAbortRetryIgnoreAnswers;
  }
  // Reached only by a value outside the enumerators; a non-empty result keeps answers.front() in
  // DefaultAnswer valid.
  return kOkAnswers;
}

MessageAnswer DefaultAnswer(const MessageBoxRequest& request) {
  const std::span<const MessageAnswer> answers = ButtonAnswers(request.buttons);
  // A kYesNo request that leaves defaultAnswer at kOk names no button of the box, so the result is
  // kYes, the first one.
  const bool offered =
      std::find(answers.begin(), answers.end(), request.defaultAnswer) != answers.end();
  return offered ? request.defaultAnswer : answers.front();
}

std::string_view AnswerName(MessageAnswer answer) {
  switch (answer) {
    case kOk:
      return "OK";
    case kCancel:
      return "Cancel";
    case kYes:
      return "Yes";
    case kNo:
      return "No";
    case kRetry:
      return "Retry";
    case kAbort:
      return "Abort";
    case kIgnore:
      return "Ignore";
  }
  return "?";
}

std::string_view IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      return "none";
    case MessageIcon::kError:
      return "error";
    case MessageIcon::kWarning:
      return "warning";
    case MessageIcon::kInformation:
      return "information";
    case MessageIcon::kQuestion:
      return "question";
  }
  return "?";
}

MessageBoxHost* SetMessageBoxHost(MessageBoxHost* host) {
  // A null previous is reported as the console host, so the caller gets a pointer it can use or
  // pass back later to restore the earlier state.
  MessageBoxHost* previous = g_host.exchange(host);
  return previous ? previous : &ConsoleHost();
}

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  // Loaded once, so the null test and the call see the same host even if another thread swaps it
  // in between.
  MessageBoxHost* host = g_host.load();
  return (host ? *host : ConsoleHost()).Show(request);
}

MessageAnswer ShowMessageBox(std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon,
                             MessageAnswer defaultAnswer) {
  return ShowMessageBox(
      MessageBoxRequest{std::string(text), std::string(caption), buttons, icon, defaultAnswer});
}

}  // namespace platform
