/*
 * Forwards each form operation to the window's thread and blocks the calling thread until it has
 * run there. Results come back through locals that the queued lambdas fill in, so the two threads
 * take turns and no lock is needed here.
 */
#include "app/qt/window_thread_form.h"

#include <QMetaObject>
#include <QThread>

namespace pointtool {

WindowThreadForm::WindowThreadForm(FormOps& window, QObject* context,
                                   std::function<void()> before_message)
    : window_(window), context_(context), before_message_(std::move(before_message)) {}

void WindowThreadForm::OnWindowThread(const std::function<void()>& operation) const {
  // A blocking queued call to the current thread would deadlock, so there the operation runs
  // directly.
  if (QThread::currentThread() == context_->thread()) {
    operation();
  } else {
    QMetaObject::invokeMethod(context_, operation, Qt::BlockingQueuedConnection);
  }
}

std::string WindowThreadForm::Text(TextBox box) const {
  std::string text;
  // Capturing `text` by reference works only because OnWindowThread returns after the lambda has
  // run.
  OnWindowThread([&] { text = window_.Text(box); });
  return text;
}

void WindowThreadForm::SetText(TextBox box, std::string_view text) {
  OnWindowThread([&] { window_.SetText(box, text); });
}

bool WindowThreadForm::IsSelected(OptionButton option) const {
  bool selected = false;
  OnWindowThread([&] { selected = window_.IsSelected(option); });
  return selected;
}

void WindowThreadForm::SetEnabled(Button button, bool enabled) {
  OnWindowThread([&] { window_.SetEnabled(button, enabled); });
}

void WindowThreadForm::ShowMessage(std::string_view text, MessageIcon icon) {
  OnWindowThread([&] {
    // In the same queued call as the message, so no other queued operation comes between the two.
    if (before_message_) before_message_();
    window_.ShowMessage(text, icon);
  });
}

std::string WindowThreadForm::ProgramDir() const {
  std::string dir;
  OnWindowThread([&] { dir = window_.ProgramDir(); });
  return dir;
}

}  // namespace pointtool
