// The dialog that long work shows over Form1: what it is doing, how far it has got, the time
// left, and a button to cancel it.
#pragma once

#include <QDialog>

#include "progress/progress_meter.h"
#include "progress/progress_units.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pointtool {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  using Units = ProgressUnits;

  // Over `parent`, which must take no input meanwhile. `what` heads it ("正在读取 temp.txt…"); `units` says what the work
  // counts. All texts are plain text.
  ProgressDialog(const QString& what, Units units, QWidget* parent);

  // Shows how far the work has got.
  void showReading(const ProgressMeter::Reading& reading);

  // The line under the heading for `reading`: the amount done and the total, then the time left.
  static QString DetailText(Units units, const ProgressMeter::Reading& reading);

 Q_SIGNALS:
  // The user asked to cancel: the Cancel button, Esc or the dialog's close button. Once only;
  // the dialog then says that it is cancelling and stays until the work has ended.
  void cancelRequested();

 protected:
  void reject() override;

 private:
  const Units units_;
  QLabel* detail_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool cancelling_ = false;
};

}  // namespace pointtool
