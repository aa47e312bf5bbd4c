#include "app/qt/form1.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <exception>
#include <map>

#include "app/qt/box_text.h"
#include "app/qt/busy_gate.h"
#include "app/qt/text_boxes.h"
#include "app/qt/twip_layout.h"
#include "clicks/calc_foot.h"
#include "clicks/gen_known_point.h"
#include "clicks/gen_random_points.h"
#include "clicks/gen_segment.h"
#include "clicks/query_nearest.h"
#include "form/controls.h"

namespace pointtool {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether `widget` shows its caption or text whole at its present size: a button or option its
// caption on one line, a single-line box its initial text, a multi-line box one line, a label
// its text wrapped to its width.
bool ShowsWhole(const QWidget* widget) {
  const QSize size = widget->size();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    const QSize needed = button->sizeHint();
    return needed.width() <= size.width() && needed.height() <= size.height();
  }
  const QFontMetrics metrics(widget->font());
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
    const int frame = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
    const QMargins margins = line->textMargins();
    // Qt's line edit keeps 2 pixels of its own beside the text, and 1 above and below it.
    return metrics.horizontalAdvance(line->text()) + 2 * frame + 4 + margins.left() +
                   margins.right() <=
               size.width() &&
           metrics.height() + 2 * frame + 2 + margins.top() + margins.bottom() <= size.height();
  }
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
    const int margin = static_cast<int>(std::ceil(edit->document()->documentMargin()));
    return metrics.lineSpacing() + 2 * (edit->frameWidth() + margin) <= size.height();
  }
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->heightForWidth(size.width()) <= size.height();
  }
  return true;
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

// The local file that `data` carries first, or an empty text when it carries none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

QString FromPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

Form1::Form1(RandState& rand, const Progress& progress, QWidget* parent)
    : QWidget(parent), rand_(rand), busy_(new BusyGate(this)), long_work_(*this, *this, progress) {
  setWindowTitle(ToQString(kFormCaption));
  createControls();
  layoutControls();
  createTabOrder();
  createConnections();
  createShortcuts();
  setAcceptDrops(true);
  showPointList();
  texts_[static_cast<int>(TextBox::Text1)]->setFocus();  // taken once the window is active
}

void Form1::createControls() {
  auto* options = new QButtonGroup(this);  // exclusive: selecting one clears the other
  for (const Control& control : kControls) {
    QWidget* widget = createControl(control, options);
    widget->setObjectName(ToQString(control.name));
    if (!control.tooltip.empty()) widget->setToolTip(ToQString(control.tooltip));
    // The text boxes would take a dropped file's name as text.
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
      area->viewport()->installEventFilter(this);
    }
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

void Form1::layoutControls() {
  // Steps of 2% up from the font's own factor; a font whose glyphs are wide for their height
  // needs a few. The bound only guards against a style that never finds anything wide enough.
  double factor = FontFactor(font());
  for (int step = 0; step < 100 && !showsEverythingAt(factor); ++step) factor *= 1.02;
  factor_ = factor;
  resize(ScaledClientSize(factor));
}

bool Form1::showsEverythingAt(double factor) {
  bool whole = true;
  for (const Control& control : kControls) {
    auto* widget = findChild<QWidget*>(ToQString(control.name), Qt::FindDirectChildrenOnly);
    if (widget == nullptr) continue;  // a font change before the controls are made
    widget->setGeometry(ScaledRect(control, factor));
    whole = whole && ShowsWhole(widget);
  }
  return whole;
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) layoutControls();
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
  connect(buttons_[static_cast<int>(Button::Command3)], &QAbstractButton::clicked, this,
          [this] { run([this] { GenKnownPoint(*this, rand_); }); });
  connect(buttons_[static_cast<int>(Button::Command2)], &QAbstractButton::clicked, this, [this] {
    const std::string path = PointList();
    runLong(QStringLiteral("正在读取 %1…").arg(FromPath(path)), ProgressDialog::Units::Bytes,
            [path](FormOps& form, const Progress& progress) {
              QueryNearestIn(form, path, path, ScanOptions{}, progress);
            });
  });
  connect(buttons_[static_cast<int>(Button::Command4)], &QAbstractButton::clicked, this, [this] {
    runLong(QStringLiteral("正在写入 latlon.txt…"), ProgressDialog::Units::Records,
            [this](FormOps& form, const Progress& progress) {
              GenRandomPoints(form, rand_, progress);
            });
  });
  busy_->setCloseHandler([this] { long_work_.cancelToClose(); });
  connect(buttons_[static_cast<int>(Button::Command5)], &QAbstractButton::clicked, this,
          [this] { run([this] { GenSegment(*this, rand_); }); });
  connect(buttons_[static_cast<int>(Button::Command6)], &QAbstractButton::clicked, this,
          [this] { run([this] { CalcFoot(*this); }); });
}

void Form1::createShortcuts() {
  auto* open = new QAction(this);
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &Form1::choosePointList);
  addAction(open);
  // As the close button: while an action on a file runs, the first cancels it.
  for (const QKeySequence& keys : LongWork::CloseKeys()) {
    auto* quit = new QAction(this);
    quit->setShortcut(keys);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
  }
}

void Form1::choosePointList() {
  if (busy_->busy()) return;  // a shortcut still reaches its action while the window is busy
  const QString current = FromPath(PointList());
  const QString chosen = choose_file_ ? choose_file_(this, current)
                                      : QFileDialog::getOpenFileName(
                                            this, QStringLiteral("选择点列表文件"), current,
                                            QStringLiteral("点列表 (*.txt *.csv *.geojson *.json);;"
                                                           "所有文件 (*)"));
  if (!chosen.isEmpty()) SetPointList(QFile::encodeName(chosen).toStdString());
}

void Form1::SetProgramDir(std::string dir) {
  program_dir_ = std::move(dir);
  showPointList();
}

std::string Form1::PointList() const {
  return point_list_.empty() ? ProgramDir() + "/temp.txt" : point_list_;
}

void Form1::SetPointList(std::string path) {
  point_list_ = std::move(path);
  showPointList();
}

void Form1::showPointList() {
  texts_[static_cast<int>(TextBox::Text2)]->setToolTip(
      PlainToolTip(QStringLiteral("点列表文件：%1").arg(FromPath(PointList()))));
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  SetPointList(QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString());
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (DroppedFile(drop->mimeData()).isEmpty()) break;  // text, for the box itself
      if (event->type() == QEvent::Drop) {
        dropEvent(drop);
      } else {
        drop->acceptProposedAction();
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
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
