// Form1 on the real Qt widgets, run under the offscreen platform.
#include "app/qt/form1.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTextDocument>
#include <QFile>
#include <QtTest>

#include <cmath>

#include "form/controls.h"
#include "test_input.h"
#include "text/fields.h"
#include "text/number_text.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

namespace {

// Passes the size along, because a string_view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

// The text a control shows, whatever its kind.
QString ShownText(QWidget* widget) {
  // Option buttons are QAbstractButtons too. A widget of none of these kinds gives an empty
  // string, which fails the comparison with any text expected of it.
  if (auto* w = qobject_cast<QAbstractButton*>(widget)) return w->text();
  if (auto* w = qobject_cast<QLineEdit*>(widget)) return w->text();
  if (auto* w = qobject_cast<QPlainTextEdit*>(widget)) return w->toPlainText();
  if (auto* w = qobject_cast<QLabel*>(widget)) return w->text();
  return {};
}

// Runs `check` on the next message box once it is up, then dismisses it with its OK button.
// Waits for it: an action on a file shows its box from another thread's work, some time after
// the event loop has started running.
void OnNextMessageBox(std::function<void(QMessageBox*)> check) {
  // Must be called before the action that shows the box, since that call blocks until the box is
  // dismissed; the timer fires inside the event loop that runs meanwhile. It keeps polling until a
  // box appears, so an action that shows none would leave `check` waiting for a later test's box.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, check] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before `check` runs, so that an event loop started in there cannot fire the timer
    // again on the same box. The timer is still emitting its signal here, hence deleteLater() and
    // not delete.
    timer->deleteLater();
    timer->stop();
    check(box);
    box->button(QMessageBox::Ok)->click();
  });
  timer->start(1);
}

// What the tooltip `html` shows.
QString ShownToolTip(const QString& html) {
  // Rendering the HTML turns tags and entities into what the user reads, so that a test can
  // compare plain text.
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

}  // namespace

// Qt Test calls the private slots one by one, with init() and cleanup() around each test and each
// data row, so every run has a new window. A slot ending in _data supplies the rows for the test
// of the same name.
class Form1Test : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    // Back to the starting state, so that the draws of one test do not depend on those before it;
    // command3DrawsPInTheChosenBox counts on this.
    rand_ = RandState{};
    form_ = std::make_unique<Form1>(rand_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void startsAsTheControlTableSays() {
    QCOMPARE(form_->windowTitle(), Q(kFormCaption));
    // The client area and the places of the table, in twips, for the font in use
    // (form1_layout_test has the font sizes).
    const double f = form_->layoutFactor() / 15;
    // At a layout factor of 1, fifteen twips make a pixel: 8685 by 5565 twips give 579 by 371
    // pixels. Each value is rounded on its own, so the form has to round the same way to match
    // exactly.
    const auto px = [f](int twips) { return static_cast<int>(std::lround(twips * f)); };
    QVERIFY(form_->layoutFactor() >= 1);
    QCOMPARE(form_->size(), QSize(px(8685), px(5565)));
    // Widgets are found by object name, which must therefore equal the name in the table.
    for (const Control& control : kControls) {
      auto* widget = form_->findChild<QWidget*>(Q(control.name));
      QVERIFY2(widget, control.name.data());
      QVERIFY(widget->isVisible());
      QCOMPARE(widget->geometry(),
               QRect(px(control.left), px(control.top), px(control.width), px(control.height)));
      if (control.name == "Label2") {
        // Its whole text, which its box is too small to show.
        QCOMPARE(ShownToolTip(widget->toolTip()), ShownText(widget));
      } else if (control.name == "Text2") {
        // The point list that Command2 reads, by its full path.
        QVERIFY(ShownToolTip(widget->toolTip())
                    .endsWith(QCoreApplication::applicationDirPath() + "/temp.txt"));
      } else {
        QCOMPARE(widget->toolTip(), Q(control.tooltip));
      }
      QCOMPARE(widget->isEnabled(), control.name != "Command1");
      QString expected = Q(control.text);
      // QPlainTextEdit gives its line ends as \n, while the table holds \r\n.
      if (control.kind == ControlKind::MultiLineTextBox) expected.replace("\r\n", "\n");
      // The table's text stops short of the contact address, which the macro supplies.
      if (control.name == "Label2") expected += QStringLiteral(POINTTOOL_CONTACT_URL);
      QCOMPARE(ShownText(widget), expected);
    }
    // Initial texts as the actions read them, line ends included.
    QCOMPARE(form_->Text(TextBox::Text8), std::string("生成两个坐标组成一个线段\r\n"));
    QCOMPARE(form_->Text(TextBox::Text9),
             std::string("返回垂足坐标，判断是否落在线段上，返回离线段的最近距离。\r\n"));
    QVERIFY(form_->IsSelected(OptionButton::Option1));
    QVERIFY(!form_->IsSelected(OptionButton::Option2));
    QVERIFY(qobject_cast<QLineEdit*>(form_->findChild<QWidget*>("Text1")));
    for (const char* name : {"Text2", "Text8", "Text9"}) {
      auto* edit = form_->findChild<QPlainTextEdit*>(name);
      QVERIFY2(edit, name);
      QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    auto* label2 = form_->findChild<QLabel*>("Label2");
    QVERIFY(label2->wordWrap());
    // Left at its default, a QLabel would guess from the text whether it is rich text.
    QCOMPARE(label2->textFormat(), Qt::PlainText);
  }

  void startsWithTheFocusInText1() {
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // Retries for a while, since the focus may arrive with events that are still queued.
    QTRY_COMPARE(QApplication::focusWidget(), form_->findChild<QWidget*>("Text1"));
  }

  void tabsInTheOrderOfTheTable() {
    // Command1 is not in the list: it is disabled, so Tab cannot stop there.
    QStringList expected = {"Text1",   "Text2",    "Command2", "Command3", "Option1", "Option2",
                            "Text3",   "Text4",    "Text5",    "Text6",    "Command4", "Text7",
                            "Command5", "Text8",   "Command6", "Text9",    "Command7"};
    QStringList seen;
    QWidget* widget = form_->findChild<QWidget*>("Text1");
    for (int i = 0; i < expected.size(); ++i) {
      seen << widget->objectName();
      // The focus chain is a ring that also holds the form, labels and inner widgets such as
      // viewports, so names not in the list are passed over. The walk always ends, at the latest
      // back at Text1. A control absent from the ring makes a name repeat in `seen`, and the
      // comparison fails.
      do {
        widget = widget->nextInFocusChain();
      } while (widget->objectName().isEmpty() || !expected.contains(widget->objectName()));
    }
    QCOMPARE(seen, expected);
  }

  void optionButtonsExcludeEachOther() {
    QTest::mouseClick(form_->findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    QVERIFY(!form_->IsSelected(OptionButton::Option1));
    QVERIFY(form_->IsSelected(OptionButton::Option2));
    QTest::mouseClick(form_->findChild<QRadioButton*>("Option1"), Qt::LeftButton);
    QVERIFY(form_->IsSelected(OptionButton::Option1));
    QVERIFY(!form_->IsSelected(OptionButton::Option2));
  }

  void command1StaysDisabled() {
    auto* command1 = form_->findChild<QAbstractButton*>("Command1");
    // Even an explicit request to enable the button must have no effect.
    form_->SetEnabled(Button::Command1, true);
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(!command1->isEnabled());
  }

  void command3DrawsPInTheChosenBox_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<double>("x_min");
    QTest::addColumn<double>("x_max");
    QTest::addColumn<double>("y_min");
    QTest::addColumn<double>("y_max");
    // Option1 stands for a box of side 0.1 and Option2 for one of side 1. The lower bounds belong
    // to the box, the upper ones do not.
    QTest::newRow("0.1") << "Option1" << 121.4 << 121.5 << 31.2 << 31.3;
    QTest::newRow("1") << "Option2" << 121.0 << 122.0 << 31.0 << 32.0;
  }
  void command3DrawsPInTheChosenBox() {
    QFETCH(QString, option);
    QFETCH(double, x_min);
    QFETCH(double, x_max);
    QFETCH(double, y_min);
    QFETCH(double, y_max);
    QTest::mouseClick(form_->findChild<QRadioButton*>(option), Qt::LeftButton);
    auto* text1 = form_->findChild<QLineEdit*>("Text1");
    // Starts in the state that init() gave `rand_` and is moved on by two draws per click, in step
    // with the form.
    RandState expected;
    for (int click = 0; click < 3; ++click) {
      // Holds a comma, so text left over from it could pass for a field; the click must replace
      // the whole of it.
      text1->setText("typed, by the user");
      QTest::mouseClick(form_->findChild<QAbstractButton*>("Command3"), Qt::LeftButton);
      const std::string text = text1->text().toStdString();
      const double x = TextToNum(GetSubStr(text, ",", 1));
      const double y = TextToNum(GetSubStr(text, ",", 2));
      QVERIFY(x >= x_min && x < x_max);
      QVERIFY(y >= y_min && y < y_max);
      QCOMPARE(text.find("typed"), std::string::npos);
      Rand01(expected);
      Rand01(expected);
    }
    // After three clicks both generators should be six draws on, and then their next numbers
    // agree. One draw more or less in the form, or a generator of its own, would make them differ.
    QCOMPARE(Rand01(rand_), Rand01(expected));  // two draws per click
  }

  void textsAreShownAsPlainText() {
    form_->SetText(TextBox::Text2, "<b>bold</b>&amp;");
    QCOMPARE(form_->findChild<QPlainTextEdit*>("Text2")->toPlainText(), QString("<b>bold</b>&amp;"));
    // The widget keeps \n alone, so Text() has to put the \r\n back.
    form_->SetText(TextBox::Text9, "a\r\nb");
    QCOMPARE(form_->Text(TextBox::Text9), std::string("a\r\nb"));
    // A failing QCOMPARE inside the lambda returns from the lambda alone. The flag shows that a
    // box came up and that every check on it passed.
    bool checked = false;
    OnNextMessageBox([&checked](QMessageBox* box) {
      QCOMPARE(box->textFormat(), Qt::PlainText);
      QCOMPARE(box->text(), QString("<i>not italic</i>"));
      QCOMPARE(box->icon(), QMessageBox::NoIcon);
      checked = true;
    });
    form_->ShowMessage("<i>not italic</i>", MessageIcon::None);
    QVERIFY(checked);
  }

  // A message that quotes a long text keeps both its ends and stays quick to show.
  void showsALongMessageShortened() {
    // 100,008 characters with a distinct start and end, so that a cut at either end would show. If
    // no box came up, `shown` would stay empty and fail the checks on its ends.
    const std::string text = "start" + std::string(100'000, '9') + "end";
    QString shown;
    OnNextMessageBox([&shown](QMessageBox* box) { shown = box->text(); });
    form_->ShowMessage(text, MessageIcon::Warning);
    QVERIFY(shown.size() <= kMessageMaxChars);
    QVERIFY(shown.startsWith("start99") && shown.endsWith("99end"));
    QVERIFY(shown.contains("此处省略了"));
  }

  void closesOnCtrlQAndCtrlW_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W);
  }
  void closesOnCtrlQAndCtrlW() {
    QFETCH(int, key);
    // A shortcut is triggered only in the active window.
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // Sent to the text box rather than the form, since the shortcut must also work while the user
    // is typing.
    QTest::keyClick(form_->findChild<QWidget*>("Text1"), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(!form_->isVisible());
  }

  void eachButtonStartsItsAction() {
    auto click = [this](const char* name) {
      QTest::mouseClick(form_->findChild<QAbstractButton*>(name), Qt::LeftButton);
    };
    // Before any segment is drawn Text8 reads as four zeros: a warning, and Text9 unchanged.
    const std::string initial9 = form_->Text(TextBox::Text9);
    bool warned = false;
    OnNextMessageBox([&warned](QMessageBox* box) {
      warned = box->icon() == QMessageBox::Warning && !box->text().isEmpty();
    });
    // Has to come before Command5, which fills Text8 with a segment. The click returns once the
    // box is dismissed, so `warned` can be read straight away.
    click("Command6");
    QVERIFY(warned);
    QCOMPARE(form_->Text(TextBox::Text9), initial9);

    click("Command5");
    const std::string segment = form_->Text(TextBox::Text8);
    // Two points are four numbers, with three commas between them.
    QCOMPARE(std::count(segment.begin(), segment.end(), ','), 3);
    click("Command6");
    QVERIFY(form_->Text(TextBox::Text9).rfind("垂足：X:", 0) == 0);

    // The random point file, into the test's program directory, then "OK" with Command4 on.
    const QString latlon = QCoreApplication::applicationDirPath() + "/latlon.txt";
    form_->SetText(TextBox::Text7, "3");
    bool reported = false;
    // The button's state is read while the box is still up: Command4 must be enabled again before
    // "OK" shows, not after it is dismissed.
    OnNextMessageBox([this, &reported](QMessageBox* box) {
      reported = box->text() == "OK" && box->icon() == QMessageBox::NoIcon &&
                 form_->findChild<QAbstractButton*>("Command4")->isEnabled();
    });
    click("Command4");
    QVERIFY(reported);
    QFile file(latlon);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Text7 asked for three points, and each takes one line ending in \r\n.
    QCOMPARE(file.readAll().count("\r\n"), 3);
    file.remove();
  }

  // Clicks and keys that reach the window while Command4 still runs (its "OK" box is up) have
  // no effect, then or after: no second file, no new P, no typed text.
  void takesNoInputWhileAnActionRuns() {
    auto* command3 = form_->findChild<QAbstractButton*>("Command3");
    auto* command4 = form_->findChild<QAbstractButton*>("Command4");
    auto* text1 = form_->findChild<QWidget*>("Text1");
    const std::string initial1 = form_->Text(TextBox::Text1);
    form_->SetText(TextBox::Text7, "3");
    MessageBoxes boxes;
    // Tries both ways in: events queued now and delivered later, and a click delivered at once.
    boxes.during = [&] {
      testing::PostClick(command4);
      testing::PostClick(command3);
      testing::PostClick(text1);
      testing::PostKeys(text1, "typed");
      QTest::mouseClick(command3, Qt::LeftButton);
    };
    QTest::mouseClick(command4, Qt::LeftButton);
    // Gives queued events that were wrongly kept the time to arrive before the checks.
    QTest::qWait(50);
    // A second run of Command4 would have added another "OK". The unchanged Text1 below covers
    // both Command3 and the typed keys.
    QCOMPARE(boxes.texts, QStringList{"OK"});
    QCOMPARE(form_->Text(TextBox::Text1), initial1);

    QTest::mouseClick(command3, Qt::LeftButton);  // and the window takes input again
    QVERIFY(form_->Text(TextBox::Text1) != initial1);
    QFile::remove(QCoreApplication::applicationDirPath() + "/latlon.txt");
  }

 private:
  // Declared before the form, which draws from it, and so destroyed after it.
  RandState rand_;
  std::unique_ptr<Form1> form_;
};

// Supplies main() with a QApplication. The .moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
