/*
 * Shows message boxes as GTK dialogs and returns the chosen answer to a caller on any thread. On
 * the thread that made the host, Show runs the dialog directly; another thread places a request
 * record on its own stack, passes it to the main context and blocks until the answer is written
 * there. The constructor installs the host and the destructor puts the previous one back, so
 * nested hosts must end in reverse order.
 */
#include "ui/GtkMessageBoxHost.h"

#include <condition_variable>
#include <mutex>

namespace ui {
namespace {

GtkMessageType MessageType(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::kError:
      return GTK_MESSAGE_ERROR;
    case platform::MessageIcon::kWarning:
      return GTK_MESSAGE_WARNING;
    case platform::MessageIcon::kInformation:
      return GTK_MESSAGE_INFO;
    case platform::MessageIcon::kQuestion:
      return GTK_MESSAGE_QUESTION;
    case platform::MessageIcon::kNone:
      break;
  }
  return GTK_MESSAGE_OTHER;
}

// A request from another thread, answered on the main loop.
struct PendingBox {
  PendingBox(GtkMessageBoxHost* owner, const platform::MessageBoxRequest* box)
      : host(owner), request(box) {}
  GtkMessageBoxHost* host;
  // Borrowed from the caller of Show, which stays blocked, and so keeps it alive, until done is
  // set.
  const platform::MessageBoxRequest* request;
  std::mutex mutex;
  std::condition_variable answered;
  // Guarded by the mutex. As the wait's condition it covers both a spurious wake-up and an answer
  // given before the wait begins.
  bool done = false;
  platform::MessageAnswer answer = platform::MessageAnswer::kOk;
};

}  // namespace

GtkMessageBoxHost::GtkMessageBoxHost(GtkWindow* parent)
    : m_parent(parent), m_uiThread(std::this_thread::get_id()) {
  m_previous = platform::SetMessageBoxHost(this);
}

GtkMessageBoxHost::~GtkMessageBoxHost() {
  platform::SetMessageBoxHost(m_previous);
}

platform::MessageAnswer GtkMessageBoxHost::Show(const platform::MessageBoxRequest& request) {
  if (std::this_thread::get_id() == m_uiThread) return RunDialog(request);
  PendingBox pending(this, &request);
  // The running main loop owns the default context, so the call is queued to it; with no owner,
  // GLib could run the dialog on the calling thread.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* box = static_cast<PendingBox*>(data);
        const platform::MessageAnswer answer = box->host->RunDialog(*box->request);
        std::lock_guard<std::mutex> lock(box->mutex);
        box->answer = answer;
        box->done = true;
        // Notified with the lock still held: the waiting thread cannot leave Show and destroy the
        // box on its stack until the lock is released.
        box->answered.notify_one();
        return G_SOURCE_REMOVE;
      },
      &pending);
  std::unique_lock<std::mutex> lock(pending.mutex);
  pending.answered.wait(lock, [&pending] { return pending.done; });
  return pending.answer;
}

platform::MessageAnswer GtkMessageBoxHost::RunDialog(const platform::MessageBoxRequest& request) {
  // A parent that is not visible yet is left out. The "%s" format keeps percent signs in the text
  // literal.
  GtkWidget* dialog = gtk_message_dialog_new(
      gtk_widget_get_visible(GTK_WIDGET(m_parent)) ? m_parent : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      MessageType(request.icon), GTK_BUTTONS_NONE, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  const auto answers = platform::ButtonAnswers(request.buttons);
  const platform::MessageAnswer fallback = platform::DefaultAnswer(request);
  // Responses are indices into the answers: with two buttons and the second as fallback, they are
  // 0 and 1 and the default is 1.
  int defaultResponse = 0;
  for (size_t i = 0; i < answers.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(platform::AnswerName(answers[i])).c_str(),
                          static_cast<int>(i));
    if (answers[i] == fallback) defaultResponse = static_cast<int>(i);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // GTK's own responses, such as closing the dialog, are negative and match no index, so they give
  // the fallback.
  if (response < 0 || static_cast<size_t>(response) >= answers.size()) return fallback;
  return answers[static_cast<size_t>(response)];
}

}  // namespace ui
