// The running of an action on a file from the window: the work on a thread of its own while the
// window goes on handling events, the progress dialog once it has run a while, and its
// cancelling from the dialog or by closing the window.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

#include "app/qt/progress_dialog.h"
#include "form/form_ops.h"
#include "progress/progress.h"

class QWidget;

namespace pointtool {

class LongWork {
 public:
  using Work = std::function<void(FormOps&, const Progress&)>;

  // How long work runs before its progress dialog shows.
  static constexpr int kProgressDelayMs = 500;

  // The keys that close the window, as its close button does: Ctrl+Q and Ctrl+W. In the
  // progress dialog they cancel the work to close the window, as cancelToClose() does.
  static QList<QKeySequence> CloseKeys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)};
  }

  // For the work of `window`, whose window operations `form` carries out (the window itself,
  // say); `progress` tells the work when to abandon it (a stop signal) and hears how far it has
  // got. All three must outlive this.
  LongWork(QWidget& window, FormOps& form, const Progress& progress);

  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // Runs `work` to its end on a thread of its own, handing it window operations that are carried
  // out on the window's thread in the order it makes them, and a progress to report to. The
  // window's thread, this one, goes on handling events meanwhile: the caller keeps the window
  // from input (a BusyGate hold). Once the work has run for kProgressDelayMs, and unless it has
  // come to a message box, the progress dialog headed `what` shows over the window; its Cancel
  // cancels the work. Rethrows what the work threw. With no thread to be had, runs the work on
  // this one.
  void run(const QString& what, ProgressDialog::Units units, const Work& work);

  // Whether run() is under way.
  bool running() const { return current_ != nullptr; }

  // A request to close the window while run() is under way: cancels the work, and has
  // takeCloseRequest() say so after it has ended. False, doing nothing, when no work is in its
  // long part (none runs, or it has come to its message box).
  bool cancelToClose();

  // Whether cancelToClose() cancelled work since this was last asked: the window is to close.
  bool takeCloseRequest() { return std::exchange(close_requested_, false); }

 private:
  struct Current;

  // Runs `work` on a worker thread, handling this thread's events until it has ended.
  void runOnWorker(const Work& work, FormOps& form, const Progress& progress);
  void showDialog(const QString& what, ProgressDialog::Units units);
  void closeDialog();

  QWidget& window_;
  FormOps& form_;
  const Progress& progress_;
  Current* current_ = nullptr;  // the work under way
  bool close_requested_ = false;
};

}  // namespace pointtool
