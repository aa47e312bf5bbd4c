#include "app/qt/progress_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pointtool {
namespace {

constexpr int kBarSteps = 1000;

// Bytes in the binary unit, the same in every language; records counted as points.
QString Amount(ProgressUnits units, std::uint64_t value) {
  if (units == ProgressUnits::Records) {
    return ProgressDialog::tr("%1 个点").arg(static_cast<qulonglong>(value));
  }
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
      cancel_(new QPushButton(tr("取消"), this)) {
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
  const QString done = Amount(units, reading.done);
  QString text = (units == Units::Bytes ? tr("已读取 %1") : tr("已写入 %1")).arg(done);
  if (reading.total > 0) {
    text = tr("%1，共 %2（%3%）")
               .arg(text, Amount(units, reading.total),
                    QString::number(static_cast<int>(std::floor(reading.Fraction() * 100))));
  }
  const std::optional<double> left = reading.SecondsLeft();
  text += QLatin1Char('\n');
  text += left ? tr("剩余时间：约 %1").arg(QString::fromStdString(ClockText(*left)))
               : tr("剩余时间：正在估计…");
  return text;
}

void ProgressDialog::reject() {
  // Not closed here: the dialog goes when the work has stopped, which takes a moment.
  if (cancelling_) return;
  cancelling_ = true;
  cancel_->setEnabled(false);
  detail_->setText(tr("正在取消…"));
  Q_EMIT cancelRequested();
}

}  // namespace pointtool
