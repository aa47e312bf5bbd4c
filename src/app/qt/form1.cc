#include "app/qt/form1.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <exception>
#include <map>

#include "app/qt/box_text.h"
#include "app/qt/map_window.h"
#include "app/qt/busy_gate.h"
#include "app/qt/text_boxes.h"
#include "clicks/calc_foot.h"
#include "clicks/gen_known_point.h"
#include "clicks/gen_random_points.h"
#include "clicks/gen_segment.h"
#include "clicks/query_nearest.h"
#include "form/controls.h"
#include "segment/segment_text.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect PixelRect(const Control& control) {
  return {control.left / kTwipsPerPixel, control.top / kTwipsPerPixel,
          control.width / kTwipsPerPixel, control.height / kTwipsPerPixel};
}

// Multi-line boxes keep their line ends as CR LF in the text that the actions see, as they
// stand in the control table; Qt holds them as LF.
QString ToEditorText(std::string_view text) { return ToQString(text).replace("\r\n", "\n"); }
std::string FromEditorText(QString text) { return text.replace("\n", "\r\n").toStdString(); }

// A tooltip that shows `text` as it is: rich text whose only content is `text` escaped, since
// a tooltip that looks like markup would otherwise be taken as such. As rich text it also wraps.
QString PlainToolTip(const QString& text) {
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

// The usage note's own menu: its contact address, which the box is too small to show whole.
void AddContactMenu(QLabel* label) {
  auto* copy = new QAction(QStringLiteral("复制联系地址"), label);
  QObject::connect(copy, &QAction::triggered, label, [] {
    QGuiApplication::clipboard()->setText(QStringLiteral(POINTTOOL_CONTACT_URL));
  });
  label->addAction(copy);
  label->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace

Form1::Form1(RandState& rand, const Progress& progress, QWidget* parent)
    : QWidget(parent), rand_(rand), busy_(new BusyGate(this)), long_work_(*this, *this, progress) {
  setWindowTitle(ToQString(kFormCaption));
  resize(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
  createControls();
  createTabOrder();
  createConnections();
  texts_[static_cast<int>(TextBox::Text1)]->setFocus();  // taken once the window is active
}

void Form1::createControls() {
  auto* options = new QButtonGroup(this);  // exclusive: selecting one clears the other
  for (const Control& control : kControls) {
    QWidget* widget = createControl(control, options);
    widget->setObjectName(ToQString(control.name));
    widget->setGeometry(PixelRect(control));
    if (!control.tooltip.empty()) widget->setToolTip(ToQString(control.tooltip));
  }

  for (int i = 0; i < 9; ++i) {
    texts_[i] = findChild<QWidget*>(ToQString(NameOf(static_cast<TextBox>(i))));
  }
  for (int i = 0; i < 6; ++i) {
    buttons_[i] = findChild<QAbstractButton*>(ToQString(NameOf(static_cast<Button>(i))));
  }
  options_ = {findChild<QRadioButton*>("Option1"), findChild<QRadioButton*>("Option2")};
  options_[0]->setChecked(true);
  buttons_[static_cast<int>(Button::Command1)]->setEnabled(false);  // and nothing enables it
}

QWidget* Form1::createControl(const Control& control, QButtonGroup* options) {
  QWidget* widget = nullptr;
  const QString text = ToQString(control.text);
  switch (control.kind) {
    case ControlKind::CommandButton:
      widget = new QPushButton(text, this);
      break;
    case ControlKind::TextBox: {
      auto* line = new LineBox(text, this);
      connect(line, &LineBox::pasteRefused, this, &Form1::refusePaste, Qt::QueuedConnection);
      widget = line;
      break;
    }
    case ControlKind::MultiLineTextBox: {
      auto* edit = new MultiLineBox(this);
      edit->setBoxText(ToEditorText(control.text));
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      edit->setTabChangesFocus(true);
      connect(edit, &MultiLineBox::pasteRefused, this, &Form1::refusePaste, Qt::QueuedConnection);
      widget = edit;
      break;
    }
    case ControlKind::OptionButton: {
      auto* option = new QRadioButton(text, this);
      options->addButton(option);
      widget = option;
      break;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (control.name == "Label2") {
        label->setText(text + QStringLiteral(POINTTOOL_CONTACT_URL));
        label->setToolTip(PlainToolTip(label->text()));
        AddContactMenu(label);
      } else {
        label->setText(text);
      }
      widget = label;
      break;
    }
  }
  return widget;
}

void Form1::createTabOrder() {
  std::map<int, QWidget*> by_index;
  for (const Control& control : kControls) {
    by_index[control.tab_index] = findChild<QWidget*>(ToQString(control.name));
  }
  QWidget* previous = nullptr;
  for (auto& [index, widget] : by_index) {
    if (qobject_cast<QLabel*>(widget)) continue;  // labels take no focus
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void Form1::createConnections() {
  connect(buttons_[static_cast<int>(Button::Command3)], &QAbstractButton::clicked, this, [this] {
    run([this] { GenKnownPoint(*this, rand_); });
    followMap();
  });
  connect(buttons_[static_cast<int>(Button::Command2)], &QAbstractButton::clicked, this, [this] {
    runLong(QStringLiteral("正在读取 temp.txt…"), ProgressDialog::Units::Bytes,
            [](FormOps& form, const Progress& progress) { QueryNearest(form, progress); });
    map_nearest_ = true;
    followMap();
  });
  connect(buttons_[static_cast<int>(Button::Command4)], &QAbstractButton::clicked, this, [this] {
    runLong(QStringLiteral("正在写入 latlon.txt…"), ProgressDialog::Units::Records,
            [this](FormOps& form, const Progress& progress) {
              GenRandomPoints(form, rand_, progress);
            });
    map_random_ = true;
    followMap();
  });
  busy_->setCloseHandler([this] { long_work_.cancelToClose(); });
  connect(buttons_[static_cast<int>(Button::Command5)], &QAbstractButton::clicked, this, [this] {
    run([this] { GenSegment(*this, rand_); });
    followMap();
  });
  connect(buttons_[static_cast<int>(Button::Command6)], &QAbstractButton::clicked, this, [this] {
    run([this] { CalcFoot(*this); });
    map_foot_ = true;
    followMap();
  });
  connect(findChild<QAbstractButton*>(QStringLiteral("Command7")), &QAbstractButton::clicked,
          this, &Form1::openMap);
}

void Form1::openMap() {
  if (map_ == nullptr) {
    map_ = new MapWindow(this);
    // Beside Form1, to its right, where it hides none of the boxes.
    map_->move(frameGeometry().topRight() + QPoint(8, 0));
  }
  // Opened again after it was closed, it may have missed files that changed meanwhile.
  if (!map_->isVisible()) followMap();
  map_->show();
  map_->raise();
  map_->activateWindow();
}

void Form1::followMap() {
  if (map_ == nullptr) return;
  MapState state;
  const std::string point = Text(TextBox::Text1);
  // A box without "," holds no point yet (the initial texts): nothing to draw, though the
  // actions read it as (0, 0).
  if (point.find(',') != std::string::npos) {
    const Point p{NumberField(point, 1), NumberField(point, 2)};
    if (std::isfinite(p.x) && std::isfinite(p.y)) state.p = p;
  }
  const std::string segment = Text(TextBox::Text8);
  if (segment.find(',') != std::string::npos) state.segment = SegmentFromText(segment);
  state.show_nearest = map_nearest_;
  state.show_foot = map_foot_;
  if (map_random_) {
    state.box = MapBox{TextToNum(Text(TextBox::Text3)), TextToNum(Text(TextBox::Text4)),
                       TextToNum(Text(TextBox::Text5)), TextToNum(Text(TextBox::Text6))};
  }
  const std::string dir = ProgramDir();
  state.point_list = dir + "/temp.txt";
  state.random_file = dir + "/latlon.txt";
  map_->showState(state);
}

template <typename Action>
void Form1::run(Action action) {
  const BusyGate::Hold busy = busy_->hold();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    action();
  } catch (const std::exception& error) {
    // The actions that disable a button enable it again however they end, an exception
    // included; what is left to do is tell the user.
    QApplication::restoreOverrideCursor();
    ShowMessage(std::string("操作未能完成：") + error.what(), MessageIcon::Warning);
    return;
  }
  QApplication::restoreOverrideCursor();
}

void Form1::runLong(const QString& what, ProgressDialog::Units units, const LongWork::Work& work) {
  run([&] { long_work_.run(what, units, work); });
  if (long_work_.takeCloseRequest()) close();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (long_work_.running()) {
    long_work_.cancelToClose();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

std::string Form1::Text(TextBox box) const {
  QWidget* widget = texts_[static_cast<int>(box)];
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text().toStdString();
  return FromEditorText(static_cast<QPlainTextEdit*>(widget)->toPlainText());
}

void Form1::SetText(TextBox box, std::string_view text) {
  QWidget* widget = texts_[static_cast<int>(box)];
  if (auto* line = qobject_cast<LineBox*>(widget)) {
    line->setBoxText(ToQString(text));
  } else {
    static_cast<MultiLineBox*>(widget)->setBoxText(ToEditorText(text));
  }
}

void Form1::refusePaste() {
  ShowMessage(PasteRefusal().toStdString(), MessageIcon::Warning);
}

bool Form1::IsSelected(OptionButton option) const {
  return options_[static_cast<int>(option)]->isChecked();
}

void Form1::SetEnabled(Button button, bool enabled) {
  if (button == Button::Command1) return;  // stays disabled for good
  buttons_[static_cast<int>(button)]->setEnabled(enabled);
}

void Form1::ShowMessage(std::string_view text, MessageIcon icon) {
  QMessageBox box(this);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setTextFormat(Qt::PlainText);
  box.setText(ShortenMiddle(ToQString(text), kMessageMaxChars));
  box.setIcon(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  // Long messages (a path and a reason) still pop up while a busy cursor is set.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
}

std::string Form1::ProgramDir() const {
  if (!program_dir_.empty()) return program_dir_;
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

}  // namespace pointtool
