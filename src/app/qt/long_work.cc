#include "app/qt/long_work.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "app/qt/window_thread_form.h"
#include "progress/progress_meter.h"

namespace pointtool {

struct LongWork::Current {
  ProgressMeter* meter;
  bool long_part_over = false;  // it has come to its message box, or to its end
  ProgressDialog* dialog = nullptr;
};

LongWork::LongWork(QWidget& window, FormOps& form, const Progress& progress)
    : window_(window), form_(form), progress_(progress) {}

void LongWork::run(const QString& what, ProgressDialog::Units units, const Work& work) {
  ProgressMeter meter(progress_);
  Current current{&meter};
  current_ = &current;
  struct Ended {  // however this is left
    LongWork& self;
    ~Ended() {
      if (self.current_ != nullptr) self.current_->long_part_over = true;
      self.closeDialog();
      self.current_ = nullptr;
    }
  } ended{*this};
  WindowThreadForm form(form_, &window_, [this, &current] {
    // A message ends the long part: no dialog over it or after it.
    current.long_part_over = true;
    closeDialog();
  });
  QTimer show_later;
  show_later.setSingleShot(true);
  QObject::connect(&show_later, &QTimer::timeout, &window_, [this, &current, what, units] {
    if (!current.long_part_over) showDialog(what, units);
  });
  show_later.start(kProgressDelayMs);
  runOnWorker(work, form, meter);
}

void LongWork::runOnWorker(const Work& work, FormOps& form, const Progress& progress) {
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work(form, progress);
      } catch (...) {
        failure = std::current_exception();
      }
      done.store(true);
      QMetaObject::invokeMethod(&window_, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
  } catch (const std::system_error&) {
    work(form_, progress);  // no thread to be had: as before, on this one
    done.store(true);
  }
  // Not a QEventLoop: once the program is asked to quit (a stop signal), every event loop
  // ends at once, while this one must wait for the work to see the signal and stop.
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (worker.joinable()) worker.join();
  if (failure) std::rethrow_exception(failure);
}

void LongWork::showDialog(const QString& what, ProgressDialog::Units units) {
  Current& current = *current_;
  current.dialog = new ProgressDialog(what, units, &window_);
  ProgressMeter& meter = *current.meter;
  QObject::connect(current.dialog, &ProgressDialog::cancelRequested, &window_,
                   [&meter] { meter.Cancel(); });
  for (const QKeySequence& keys : CloseKeys()) {
    auto* close = new QShortcut(keys, current.dialog);
    QObject::connect(close, &QShortcut::activated, &window_, [this] { cancelToClose(); });
  }
  auto* update = new QTimer(current.dialog);
  QObject::connect(update, &QTimer::timeout, current.dialog,
                   [dialog = current.dialog, &meter] { dialog->showReading(meter.Read()); });
  update->start(200);
  current.dialog->showReading(meter.Read());
  // The busy cursor is for the window, not for the dialog's Cancel button.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  current.dialog->show();
  current.dialog->activateWindow();  // so that Esc reaches it
}

void LongWork::closeDialog() {
  if (current_ == nullptr || current_->dialog == nullptr) return;
  delete std::exchange(current_->dialog, nullptr);
  QApplication::restoreOverrideCursor();
}

bool LongWork::cancelToClose() {
  if (current_ == nullptr || current_->long_part_over) return false;
  current_->meter->Cancel();
  close_requested_ = true;
  return true;
}

}  // namespace pointtool
