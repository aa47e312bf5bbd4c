#include "app/qt/progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pointtool {
namespace {

constexpr int kBarSteps = 1000;

QString Amount(ProgressUnits units, std::uint64_t value) {
  return QString::fromStdString(AmountText(units, value, RecordWords::Full));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

}  // namespace

ProgressDialog::ProgressDialog(const QString& what, Units units, QWidget* parent)
    : QDialog(parent),
      units_(units),
      detail_(PlainLabel(DetailText(units, {}), this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("取消"), this)) {
  setWindowTitle(what);
  // Not modal to the toolkit: Form1 takes no input anyway while the work runs (its busy gate
  // drops it), and a modal dialog would have the toolkit swallow the request to close Form1,
  // which is to cancel the work.
  setWindowModality(Qt::NonModal);
  bar_->setRange(0, kBarSteps);
  bar_->setValue(0);
  // The texts change as the work goes on; a fixed width keeps the dialog from jumping.
  detail_->setMinimumWidth(fontMetrics().horizontalAdvance(QString(40, QChar(0x4E00))));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PlainLabel(what, this));
  layout->addWidget(bar_);
  layout->addWidget(detail_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);
}

void ProgressDialog::showReading(const ProgressMeter::Reading& reading) {
  if (cancelling_) return;
  if (reading.total == 0) {
    bar_->setRange(0, 0);  // a busy bar: how far is unknown
  } else {
    bar_->setRange(0, kBarSteps);
    bar_->setValue(static_cast<int>(std::floor(reading.Fraction() * kBarSteps)));
  }
  detail_->setText(DetailText(units_, reading));
}

QString ProgressDialog::DetailText(Units units, const ProgressMeter::Reading& reading) {
  QString text = (units == Units::Bytes ? QStringLiteral("已读取 ") : QStringLiteral("已写入 ")) +
                 Amount(units, reading.done);
  if (reading.total > 0) {
    text += QStringLiteral("，共 ") + Amount(units, reading.total) +
            QStringLiteral("（%1%）").arg(static_cast<int>(std::floor(reading.Fraction() * 100)));
  }
  const std::optional<double> left = reading.SecondsLeft();
  text += QStringLiteral("\n剩余时间：") +
          (left ? QStringLiteral("约 ") + QString::fromStdString(ClockText(*left))
                : QStringLiteral("正在估计…"));
  return text;
}

void ProgressDialog::reject() {
  // Not closed here: the dialog goes when the work has stopped, which takes a moment.
  if (cancelling_) return;
  cancelling_ = true;
  cancel_->setEnabled(false);
  detail_->setText(QStringLiteral("正在取消…"));
  Q_EMIT cancelRequested();
}

}  // namespace pointtool
