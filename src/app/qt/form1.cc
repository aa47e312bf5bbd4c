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
#include <QIcon>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <exception>
#include <map>

#include "app/qt/box_text.h"
#include "app/qt/map_window.h"
#include "app/qt/busy_gate.h"
#include "app/qt/text_boxes.h"
#include "app/qt/twip_layout.h"
#include "app/qt/window_placement.h"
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

// The control table's texts, for lupdate, which cannot read them from the table itself; the
// window translates each text of the table in this context. translations_test checks that
// every Chinese text of the table has its English translation, so a new control's texts are
// to be added here too. A text's trailing line end stays out of it.
[[maybe_unused]] constexpr const char* kTableTexts[] = {
    QT_TRANSLATE_NOOP("pointtool::Form1", "计算最近点和线段－ByWendrel"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "1生成已知点P"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "生成已知点P"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "参数，以0.1度间隔还是1度间隔"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "2查询最近点"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "返回最近点的名称和坐标"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "精度最小值"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "精度最大值"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "生成点"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "生成随机点的数量"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "纬度最小值"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "纬度最大值"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "生成一个线段"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "生成两个坐标组成一个线段"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "计算垂足"),
    QT_TRANSLATE_NOOP("pointtool::Form1", "地图"),
    QT_TRANSLATE_NOOP("pointtool::Form1",
                      "返回垂足坐标，判断是否落在线段上，返回离线段的最近距离。"),
    QT_TRANSLATE_NOOP("pointtool::Form1",
                      "上中下，合计三个部分。第一部分，生成点后查询最近点(需要注意根目录下有Temp.txt)。"
                      "第二部分，生成N个固定范围的随机点(在根目录下生成latlon.txt)。"
                      "第三部分，原来生成的一个点和生成的一个线段进行判断垂足。      "
                      "代码有点乱，没有经过任何整理，也不想整理了，所以就这样了。如果喜欢，欢迎到这里交流："),
};

}  // namespace

QString Form1::TableText(std::string_view text) {
  // A multi-line box's initial text ends with a line end, which is not the translator's.
  std::string_view line_end;
  if (text.ends_with("\r\n")) {
    line_end = "\r\n";
    text.remove_suffix(2);
  }
  return QCoreApplication::translate("pointtool::Form1", std::string(text).c_str()) +
         ToQString(line_end);
}

namespace {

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

// The usage note's own menu: its contact address, to copy rather than type.
void AddContactMenu(QLabel* label) {
  auto* copy = new QAction(Form1::tr("复制联系地址"), label);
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
  setWindowTitle(TableText(kFormCaption));
  setWindowIcon(QIcon(QStringLiteral(":/icons/pointtool.png")));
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
    if (!control.tooltip.empty()) widget->setToolTip(TableText(control.tooltip));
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
  const QString text = TableText(control.text);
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
      edit->setBoxText(QString(text).replace("\r\n", "\n"));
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
  connect(buttons_[static_cast<int>(Button::Command3)], &QAbstractButton::clicked, this, [this] {
    run([this] { GenKnownPoint(*this, rand_); });
    followMap();
  });
  connect(buttons_[static_cast<int>(Button::Command2)], &QAbstractButton::clicked, this, [this] {
    const std::string path = PointList();
    runLong(tr("正在读取 %1…").arg(FromPath(path)), ProgressDialog::Units::Bytes,
            [path](FormOps& form, const Progress& progress) {
              QueryNearestIn(form, path, path, ScanOptions{}, progress);
            });
    map_nearest_ = true;
    followMap();
  });
  connect(buttons_[static_cast<int>(Button::Command4)], &QAbstractButton::clicked, this, [this] {
    runLong(tr("正在写入 latlon.txt…"), ProgressDialog::Units::Records,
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
    map_foot_p_ = BoxP();
    map_foot_segment_ = BoxSegment();
    followMap();
  });
  connect(findChild<QAbstractButton*>(QStringLiteral("Command7")), &QAbstractButton::clicked,
          this, &Form1::openMap);
}

void Form1::openMap() {
  if (map_ == nullptr) {
    map_ = new MapWindow(this);
    // Beside Form1, where it hides none of the boxes, when the screen has room; wholly on
    // Form1's screen always. Its frame is taken to be as wide as Form1's.
    const QSize border = frameGeometry().size() - geometry().size();
    const QRect available = screen() != nullptr ? screen()->availableGeometry()
                                                : QRect(frameGeometry().topLeft(), QSize(4096, 4096));
    const QRect frame = PlaceBeside(frameGeometry(), map_->size() + border, available);
    map_->resize(frame.size() - border);
    map_->move(frame.topLeft());
  }
  // Opened again after it was closed, it may have missed files that changed meanwhile.
  if (!map_->isVisible()) followMap();
  map_->show();
  map_->raise();
  map_->activateWindow();
}

std::optional<Point> Form1::BoxP() const {
  const std::string point = Text(TextBox::Text1);
  // A box without "," holds no point yet (the initial texts): nothing to draw, though the
  // actions read it as (0, 0).
  if (point.find(',') == std::string::npos) return std::nullopt;
  const Point p{NumberField(point, 1), NumberField(point, 2)};
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  return p;
}

std::optional<Segment> Form1::BoxSegment() const {
  const std::string segment = Text(TextBox::Text8);
  if (segment.find(',') == std::string::npos) return std::nullopt;
  return SegmentFromText(segment);
}

void Form1::followMap() {
  if (map_ == nullptr) return;
  MapState state;
  state.p = BoxP();
  state.segment = BoxSegment();
  state.show_nearest = map_nearest_;
  state.show_foot = map_foot_;
  state.foot_p = map_foot_p_;
  state.foot_segment = map_foot_segment_;
  if (map_random_) {
    state.box = MapBox{TextToNum(Text(TextBox::Text3)), TextToNum(Text(TextBox::Text4)),
                       TextToNum(Text(TextBox::Text5)), TextToNum(Text(TextBox::Text6))};
  }
  const std::string dir = ProgramDir();
  state.point_list = PointList();
  state.random_file = dir + "/latlon.txt";
  map_->showState(state);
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
                                            this, tr("选择点列表文件"), current,
                                            tr("点列表 (*.txt *.csv *.geojson *.json);;"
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
      PlainToolTip(tr("点列表文件：%1").arg(FromPath(PointList()))));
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
    ShowMessage(tr("操作未能完成：%1").arg(ToQString(error.what())).toStdString(),
                MessageIcon::Warning);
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
