// The point list of the query chosen by the user: set at start (the program's FILE argument),
// dropped on the window or chosen with Ctrl+O. From then on Command2 reads that file, and
// Text2's tooltip names it.
#include <QAbstractButton>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>

#include <functional>

#include "app/qt/form1.h"
#include "test_input.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

namespace {

std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QString ShownToolTip(QWidget* widget) {
  QTextDocument document;
  document.setHtml(widget->toolTip());
  return document.toPlainText();
}

// A drop of `path`, as a file manager makes it, sent to `target` (the window or one of its
// controls).
void Drop(QWidget* target, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(QUrl::fromLocalFile(path).toString());  // which a text box would take as text
  const QPointF at(target->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
}

}  // namespace

class Form1PointListTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    QVERIFY(data_.isValid());
    // temp.txt of the data folder, which the query reads unless told otherwise.
    Write(data_.filePath("temp.txt"), "121.5,31.2,数据文件夹的点\n");
    Write(data_.filePath("mine.txt"), "121.46,31.22,用户的点\n");
    form_ = std::make_unique<Form1>(rand_);
    form_->SetProgramDir(Path(data_.path()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // Each way of choosing the file, then a query that must read it.
  void theChosenFileIsRead_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("set at start") << "start";
    QTest::newRow("dropped on the window") << "drop window";
    QTest::newRow("dropped on a text box") << "drop box";
    QTest::newRow("Ctrl+O") << "open";
  }
  void theChosenFileIsRead() {
    QFETCH(QString, how);
    const QString mine = data_.filePath("mine.txt");
    QCOMPARE(form_->PointList(), Path(data_.filePath("temp.txt")));
    QCOMPARE(query(), std::string("数据文件夹的点"));

    QString offered;  // what the dialog started from
    form_->SetFileChooser([&](QWidget*, const QString& current) {
      offered = current;
      return mine;
    });
    if (how == "start") form_->SetPointList(Path(mine));
    if (how == "drop window") Drop(form_.get(), mine);
    if (how == "drop box") Drop(form_->findChild<QPlainTextEdit*>("Text2")->viewport(), mine);
    if (how == "open") {
      QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
      QCOMPARE(offered, data_.filePath("temp.txt"));
    }
    QCOMPARE(form_->PointList(), Path(mine));
    QVERIFY2(ShownToolTip(form_->findChild<QWidget*>("Text2")).contains(mine),
             qPrintable(ShownToolTip(form_->findChild<QWidget*>("Text2"))));
    QCOMPARE(query(), std::string("用户的点"));
    // No box took the dropped file's name as text.
    QCOMPARE(form_->Text(TextBox::Text1), std::string("121.47,31.23"));
    QCOMPARE(query(), std::string("用户的点"));  // from then on
  }

  // A dialog that the user cancels keeps the file in use.
  void cancelledDialogKeepsTheFile() {
    form_->SetFileChooser([](QWidget*, const QString&) { return QString(); });
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(form_->PointList(), Path(data_.filePath("temp.txt")));
  }

 private:
  // The name of the record the query finds nearest to a P near both files' points.
  std::string query() {
    MessageBoxes boxes;
    form_->SetText(TextBox::Text1, "121.47,31.23");
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    if (!boxes.texts.isEmpty()) return boxes.texts.join("|").toStdString();
    const std::string text = form_->Text(TextBox::Text2);
    return text.substr(0, text.find(','));
  }

  QTemporaryDir data_;
  RandState rand_;
  std::unique_ptr<Form1> form_;
};

QTEST_MAIN(Form1PointListTest)
#include "form1_point_list_test.moc"
