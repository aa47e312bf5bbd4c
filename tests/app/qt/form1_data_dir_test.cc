// Form1 given its data folder: both file actions use it, not the executable's folder (where
// other window tests put their files).
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/qt/form1.h"
#include "test_input.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

class Form1DataDirTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fileActionsUseTheGivenFolder() {
    QTemporaryDir data;
    QVERIFY(data.isValid());
    RandState rand;
    Form1 form(rand);
    form.SetProgramDir(QFile::encodeName(data.path()).toStdString());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ProgramDir(), QFile::encodeName(data.path()).toStdString());

    QFile temp(data.filePath("temp.txt"));
    QVERIFY(temp.open(QIODevice::WriteOnly));
    temp.write("121.5,31.2,我的点\n");
    temp.close();
    MessageBoxes boxes;  // a warning about a missing file would show here too
    form.SetText(TextBox::Text1, "121.47,31.23");
    QTest::mouseClick(form.findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    QVERIFY(form.Text(TextBox::Text2).find("我的点") != std::string::npos);

    form.SetText(TextBox::Text7, "3");
    QTest::mouseClick(form.findChild<QAbstractButton*>("Command4"), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(boxes.texts, QStringList{"OK"});
    QFile latlon(data.filePath("latlon.txt"));
    QVERIFY(latlon.open(QIODevice::ReadOnly));
    QCOMPARE(latlon.readAll().count("\r\n"), 3);
  }
};

QTEST_MAIN(Form1DataDirTest)
#include "form1_data_dir_test.moc"
