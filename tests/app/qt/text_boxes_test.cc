// The text boxes of the real Form1, under the offscreen platform: no text is ever cut, a long
// text is shortened visibly, and a multi-line box never lays out a long text at word boundaries.
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest>

#include <functional>

#include "app/qt/box_text.h"
#include "app/qt/form1.h"
#include "form/controls.h"
#include "test_input.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

namespace {

QString Letters(qsizetype count) {
  QString text;
  for (qsizetype i = 0; i < count; ++i) text += QChar(char16_t(u'a' + i % 26));
  return text;
}

TextBox BoxNamed(const QString& name) { return static_cast<TextBox>(name.mid(4).toInt() - 1); }

// The characters a box holds, a line end counting one.
qsizetype Held(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text().size();
  return static_cast<QPlainTextEdit*>(box)->toPlainText().size();
}

void SelectAll(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->selectAll();
  static_cast<QPlainTextEdit*>(box)->selectAll();
}

void MoveToEnd(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->end(false);
  static_cast<QPlainTextEdit*>(box)->moveCursor(QTextCursor::End);
}

void Paste(QWidget* box, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

QString Count(qsizetype n) { return QLocale(QLocale::English).toString(qlonglong{n}); }

}  // namespace

Q_DECLARE_METATYPE(std::function<void(QPlainTextEdit*)>)

class TextBoxesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    rand_ = RandState{};
    form_ = std::make_unique<Form1>(rand_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // A paste is taken whole when the box can hold the result, and refused whole otherwise, with a
  // warning that gives the limit.
  void pastesWholeOrNotAtAll_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("select_all");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");  // what the box then holds, line ends as LF; "" if refused
    const QString full = Letters(kBoxMaxChars);
    const QString rest = Letters(kBoxMaxChars - 2);
    for (const char* box : {"Text1", "Text2", "Text8"}) {
      const QByteArray name(box);
      QTest::newRow(name + ": fills an empty box") << box << "" << false << full << full;
      QTest::newRow(name + ": one character too many")
          << box << "" << false << full + "x" << "";
      QTest::newRow(name + ": 2 MB") << box << "" << false << Letters(2 << 20) << "";
      QTest::newRow(name + ": fills the rest of a box") << box << "ab" << false << rest << "ab" + rest;
      QTest::newRow(name + ": one too many for the rest")
          << box << "ab" << false << rest + "x" << "";
      QTest::newRow(name + ": replaces the selection") << box << "ab" << true << full << full;
    }
    QTest::newRow("Text2: a CR LF line end counts one")
        << "Text2" << "" << false << QString("x\r\n").repeated(kBoxMaxChars / 2)
        << QString("x\n").repeated(kBoxMaxChars / 2);
  }
  void pastesWholeOrNotAtAll() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(bool, select_all);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    auto* widget = form_->findChild<QWidget*>(box);
    form_->SetText(BoxNamed(box), before.toStdString());
    widget->setFocus();
    select_all ? SelectAll(widget) : MoveToEnd(widget);
    MessageBoxes boxes;
    Paste(widget, pasted);
    QTest::qWait(20);
    if (!after.isEmpty()) {
      QCOMPARE(boxes.texts, QStringList{});
      QCOMPARE(Held(widget), after.size());
      QVERIFY(QString::fromStdString(form_->Text(BoxNamed(box))).replace("\r\n", "\n") == after);
      return;
    }
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.icons.front(), QMessageBox::Warning);
    QVERIFY(boxes.plain);
    QVERIFY2(boxes.texts.front().contains(Count(kBoxMaxChars)), qPrintable(boxes.texts.front()));
    QCOMPARE(QString::fromStdString(form_->Text(BoxNamed(box))), before);
  }

  // A drop is a paste too: refused whole, with the warning, when it does not fit.
  void refusesADropThatDoesNotFit_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("single line") << "Text1";
    QTest::newRow("multi-line") << "Text8";
  }
  void refusesADropThatDoesNotFit() {
    QFETCH(QString, box);
    auto* widget = form_->findChild<QWidget*>(box);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) widget = edit->viewport();
    const std::string before = form_->Text(BoxNamed(box));
    QMimeData data;
    data.setText(Letters(kBoxMaxChars));
    const QPointF at(widget->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    MessageBoxes boxes;
    QCoreApplication::sendEvent(widget, &drop);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts.front().contains(Count(kBoxMaxChars)));
    QCOMPARE(form_->Text(BoxNamed(box)), before);
  }

  // A character typed into a full box is refused quietly; once there is room it is taken.
  void typingIntoAFullBox_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("single line") << "Text1";
    QTest::newRow("multi-line") << "Text9";
  }
  void typingIntoAFullBox() {
    QFETCH(QString, box);
    auto* widget = form_->findChild<QWidget*>(box);
    const QString full = Letters(kBoxMaxChars);
    form_->SetText(BoxNamed(box), full.toStdString());
    widget->setFocus();
    MoveToEnd(widget);
    MessageBoxes boxes;
    QTest::keyClick(widget, Qt::Key_Z);
    QTest::qWait(20);
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(QString::fromStdString(form_->Text(BoxNamed(box))), full);

    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClick(widget, Qt::Key_Z);
    QCOMPARE(QString::fromStdString(form_->Text(BoxNamed(box))), full.chopped(1) + "z");
  }

  // A text longer than a box holds, set by an action, keeps both ends with a note between;
  // Text() gives back what the box holds, line ends as CR LF.
  void setsALongTextShortened_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("single line") << "Text1";
    QTest::newRow("multi-line") << "Text2";
  }
  void setsALongTextShortened() {
    QFETCH(QString, box);
    auto* widget = form_->findChild<QWidget*>(box);
    const bool multi = qobject_cast<QPlainTextEdit*>(widget) != nullptr;
    const QString end = multi ? "\r\nthe end" : ",the end";
    const QString text = "the start" + Letters(1'000'000) + end;
    form_->SetText(BoxNamed(box), text.toStdString());
    QString shown = text;
    if (multi) shown.replace("\r\n", "\n");
    shown = FitToBox(shown);
    QVERIFY(Held(widget) <= kBoxMaxChars);
    QCOMPARE(Held(widget), shown.size());
    if (multi) shown.replace("\n", "\r\n");
    const std::string read = form_->Text(BoxNamed(box));
    QVERIFY(read == shown.toStdString());
    QVERIFY(shown.startsWith("the start") && shown.endsWith(end));
  }

  // Whenever the text changes, and so is laid out, a text over kWordWrapMaxChars characters
  // wraps anywhere; once the change is made, a shorter one wraps at word boundaries again.
  void wrapsAnywhereOnlyWhenLong_data() {
    using Change = std::function<void(QPlainTextEdit*)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("long_after");
    const QString words = QString("word ").repeated(kWordWrapMaxChars / 5);
    const QString run = Letters(kWordWrapMaxChars + 1);
    QTest::newRow("set a short text") << Change([=, this](QPlainTextEdit*) {
      form_->SetText(TextBox::Text2, words.toStdString());
    }) << false;
    QTest::newRow("set a long text") << Change([=, this](QPlainTextEdit*) {
      form_->SetText(TextBox::Text2, run.toStdString());
    }) << true;
    QTest::newRow("paste a long text") << Change([=](QPlainTextEdit* edit) {
      Paste(edit, run);
    }) << true;
    QTest::newRow("type past the switch point") << Change([=](QPlainTextEdit* edit) {
      edit->setPlainText(words);
      edit->moveCursor(QTextCursor::End);
      QTest::keyClick(edit, Qt::Key_Z);
    }) << true;
    QTest::newRow("delete down to a short text") << Change([=, this](QPlainTextEdit* edit) {
      form_->SetText(TextBox::Text2, run.toStdString());
      edit->moveCursor(QTextCursor::End);
      QTest::keyClick(edit, Qt::Key_Backspace);
    }) << false;
    QTest::newRow("undo a deletion with the key") << Change([=](QPlainTextEdit* edit) {
      Paste(edit, run);
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    }) << true;
    QTest::newRow("undo a deletion from the menu") << Change([=](QPlainTextEdit* edit) {
      Paste(edit, run);
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      const QPoint at = edit->viewport()->rect().center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(edit->viewport(), &event);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      auto* undo = menu->findChild<QAction*>("edit-undo");
      QVERIFY(undo != nullptr && undo->isEnabled());
      menu->close();
      undo->trigger();
    }) << true;
  }
  void wrapsAnywhereOnlyWhenLong() {
    QFETCH(std::function<void(QPlainTextEdit*)>, change);
    QFETCH(bool, long_after);
    auto* edit = form_->findChild<QPlainTextEdit*>("Text2");
    edit->setFocus();
    edit->clear();
    int long_changes = 0;
    connect(edit->document(), &QTextDocument::contentsChange, edit, [&] {
      if (edit->document()->characterCount() - 1 <= kWordWrapMaxChars) return;
      ++long_changes;
      QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAnywhere);
    });
    change(edit);
    if (long_after) QVERIFY(long_changes > 0);  // a long text was laid out, and watched
    QCOMPARE(edit->toPlainText().size() > kWordWrapMaxChars, long_after);
    QCOMPARE(edit->wordWrapMode(), long_after ? QTextOption::WrapAnywhere
                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

 private:
  RandState rand_;
  std::unique_ptr<Form1> form_;
};

QTEST_MAIN(TextBoxesTest)
#include "text_boxes_test.moc"
