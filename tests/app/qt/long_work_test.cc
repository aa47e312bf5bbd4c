// The actions on files in the real window, under the offscreen platform: the work runs on a
// thread of its own while the window shows a progress dialog after a delay; Cancel, Esc and
// closing the window stop it and leave everything as before the click.
#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/qt/form1.h"
#include "app/qt/progress_dialog.h"
#include "test_input.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

namespace {

// The source that the test slows down: while held, every report of the work waits, so the
// work cannot end before the test has seen the dialog.
class Throttle final : public Progress {
 public:
  bool Cancelled() const override { return false; }
  void Advance(std::uint64_t) const override {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (held.load() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> held{true};
};

ProgressDialog* VisibleDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<ProgressDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// From construction on, looks for the progress dialog every few milliseconds; the first time it
// is up, notes when and runs `on_dialog` with it.
class DialogWatch {
 public:
  DialogWatch() {
    clock_.start();
    timer_.callOnTimeout([this] {
      ProgressDialog* dialog = VisibleDialog();
      if (dialog == nullptr || seen_ms >= 0) return;
      seen_ms = clock_.elapsed();
      title = dialog->windowTitle();
      if (on_dialog) on_dialog(dialog);
    });
    timer_.start(5);
  }
  std::function<void(ProgressDialog*)> on_dialog;
  qint64 seen_ms = -1;  // since construction; -1: never up
  QString title;

 private:
  QElapsedTimer clock_;
  QTimer timer_;
};

// Counts the paint events that reach a window.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* window) { window->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

QString ProgramDir() { return QCoreApplication::applicationDirPath(); }

QByteArray ReadFile(const QString& name) {
  QFile file(ProgramDir() + "/" + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(ProgramDir() + "/" + name);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A point list of `lines` records around Shanghai, the nearest to P = 0,0 the last one.
QByteArray PointList(int lines) {
  QByteArray bytes;
  for (int i = lines; i >= 1; --i) {
    bytes += QByteArray::number(121 + i / 1e6, 'f', 6) + ',' +
             QByteArray::number(31 + i / 1e6, 'f', 6) + ",p" + QByteArray::number(i) + "\r\n";
  }
  return bytes;
}

// The ways a user stops the work while its dialog is up.
enum class Stop {
  CancelButton,
  EscKey,
  DialogClose,
  WindowClose,
  WindowCloseRequest,
  CtrlQInDialog,
  CtrlWInWindow
};

void StopBy(Stop stop, ProgressDialog* dialog, Form1& form) {
  switch (stop) {
    case Stop::CancelButton:
      dialog->findChild<QPushButton*>()->click();
      break;
    case Stop::EscKey:
      QTest::keyClick(dialog, Qt::Key_Escape);
      break;
    case Stop::DialogClose:
      dialog->close();
      break;
    case Stop::WindowClose:
      form.close();
      break;
    case Stop::WindowCloseRequest: {  // the window system's, which the busy gate drops
      QCloseEvent request;
      QSpontaneKeyEvent::setSpontaneous(&request);
      // notify(), unlike sendEvent(), keeps the event spontaneous, as the window system's are.
      QApplication::instance()->notify(&form, &request);
      break;
    }
    case Stop::CtrlQInDialog:  // the keys close the window wherever they are pressed
      QTest::keyClick(dialog, Qt::Key_Q, Qt::ControlModifier);
      break;
    case Stop::CtrlWInWindow:
      QTest::keyClick(&form, Qt::Key_W, Qt::ControlModifier);
      break;
  }
}

bool ClosesTheWindow(Stop stop) {
  return stop != Stop::CancelButton && stop != Stop::EscKey && stop != Stop::DialogClose;
}

}  // namespace

Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(ProgressMeter::Reading)

class LongWorkTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QDir(ProgramDir()).mkpath("."); }

  void init() {
    QFile::remove(ProgramDir() + "/latlon.txt");
    QFile::remove(ProgramDir() + "/temp.txt");
    rand_ = RandState{};
    throttle_.held = true;
    form_ = std::make_unique<Form1>(rand_, throttle_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    throttle_.held = false;
    form_.reset();
    QFile::remove(ProgramDir() + "/latlon.txt");
    QFile::remove(ProgramDir() + "/temp.txt");
  }

  // The slow query shows its dialog after the delay, takes no input meanwhile, and then gives
  // the result that the same query without a dialog gives.
  void queryShowsTheDialogAndGivesTheResultOfAFastQuery() {
    WriteFile("temp.txt", PointList(300000));  // about 10 MB: reads on several threads
    form_->SetText(TextBox::Text1, "0,0");
    Form1 fast_form(rand_);  // no throttle: on a fast machine, done before the delay
    fast_form.SetText(TextBox::Text1, "0,0");
    QTest::mouseClick(fast_form.findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    const std::string expected = fast_form.Text(TextBox::Text2);
    QVERIFY(expected.rfind("p1,X=121.000001,y=31.000001,", 0) == 0);

    const std::string text1 = form_->Text(TextBox::Text1);
    const std::string text2 = form_->Text(TextBox::Text2);
    bool command2_off = false, text2_kept = false;
    PaintCount paints(form_.get());
    int paints_before = 0, paints_after_update = 0;
    DialogWatch watch;
    watch.on_dialog = [&](ProgressDialog*) {
      command2_off = !form_->findChild<QAbstractButton*>("Command2")->isEnabled();
      text2_kept = form_->Text(TextBox::Text2) == text2;
      testing::PostClick(form_->findChild<QAbstractButton*>("Command3"));
      paints_before = paints.count;
      form_->update();  // a repaint the window system would ask for
      QTimer::singleShot(100, [&] {
        paints_after_update = paints.count - paints_before;
        throttle_.held = false;
      });
    };
    MessageBoxes boxes;
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    QVERIFY2(watch.seen_ms >= Form1::kProgressDelayMs - 50, "no dialog, or one too soon");
    // The point list in use, by its full path.
    QCOMPARE(watch.title, QStringLiteral("正在读取 %1/temp.txt…").arg(ProgramDir()));
    QVERIFY(command2_off);
    QVERIFY(text2_kept);
    QVERIFY2(paints_after_update > 0, "the window did not repaint while the work ran");
    QCOMPARE(form_->Text(TextBox::Text2), expected);
    QVERIFY(form_->findChild<QAbstractButton*>("Command2")->isEnabled());
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(VisibleDialog(), nullptr);
    QTest::qWait(20);
    QCOMPARE(form_->Text(TextBox::Text1), text1);  // the click made meanwhile was dropped
  }

  // The slow writer's file is the one the fast writer makes from the same start.
  void writerShowsTheDialogAndWritesTheFileOfAFastWriter() {
    form_->SetText(TextBox::Text7, "100000");
    RandState fast_rand;
    QByteArray expected;
    {
      Form1 fast_form(fast_rand);
      fast_form.SetText(TextBox::Text7, "100000");
      MessageBoxes boxes;
      QTest::mouseClick(fast_form.findChild<QAbstractButton*>("Command4"), Qt::LeftButton);
      QCOMPARE(boxes.texts, QStringList{"OK"});
      expected = ReadFile("latlon.txt");
      QFile::remove(ProgramDir() + "/latlon.txt");
    }
    QCOMPARE(expected.count("\r\n"), 100000);

    DialogWatch watch;
    watch.on_dialog = [this](ProgressDialog*) { throttle_.held = false; };
    MessageBoxes boxes;
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command4"), Qt::LeftButton);
    QVERIFY2(watch.seen_ms >= Form1::kProgressDelayMs - 50, "no dialog, or one too soon");
    QCOMPARE(watch.title, QStringLiteral("正在写入 latlon.txt…"));
    QCOMPARE(boxes.texts, QStringList{"OK"});
    QVERIFY(ReadFile("latlon.txt") == expected);
    QVERIFY(rand_.engine == fast_rand.engine);
  }

  void fastActionsShowNoDialog() {
    throttle_.held = false;
    WriteFile("temp.txt", "1,2,a\r\n");
    form_->SetText(TextBox::Text7, "3");
    DialogWatch watch;
    MessageBoxes boxes;
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command4"), Qt::LeftButton);
    QTest::qWait(Form1::kProgressDelayMs + 100);
    QCOMPARE(watch.seen_ms, qint64{-1});
    QCOMPARE(boxes.texts, QStringList{"OK"});
    QVERIFY(form_->Text(TextBox::Text2).rfind("a,X=1,y=2,", 0) == 0);
  }

  void stoppingTheQueryKeepsText2_data() { StopCases(); }
  void stoppingTheQueryKeepsText2() {
    QFETCH(Stop, stop);
    WriteFile("temp.txt", PointList(300000));
    form_->SetText(TextBox::Text1, "0,0");
    const std::string text2 = form_->Text(TextBox::Text2);
    DialogWatch watch;
    watch.on_dialog = [&](ProgressDialog* dialog) {
      StopBy(stop, dialog, *form_);
      throttle_.held = false;
    };
    MessageBoxes boxes;
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command2"), Qt::LeftButton);
    QVERIFY(watch.seen_ms >= 0);
    QCOMPARE(form_->Text(TextBox::Text2), text2);
    QVERIFY(form_->findChild<QAbstractButton*>("Command2")->isEnabled());
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(VisibleDialog(), nullptr);
    QCOMPARE(form_->isVisible(), !ClosesTheWindow(stop));
  }

  void stoppingTheWriterLeavesTheOldFile_data() { StopCases(); }
  void stoppingTheWriterLeavesTheOldFile() {
    QFETCH(Stop, stop);
    WriteFile("latlon.txt", "old\r\n");
    const QStringList files = QDir(ProgramDir()).entryList(QDir::Files | QDir::Hidden);
    Rand01(rand_);  // an earlier click's draws
    const RandState before = rand_;
    form_->SetText(TextBox::Text7, "1000000");
    DialogWatch watch;
    watch.on_dialog = [&](ProgressDialog* dialog) {
      StopBy(stop, dialog, *form_);
      throttle_.held = false;
    };
    MessageBoxes boxes;
    QTest::mouseClick(form_->findChild<QAbstractButton*>("Command4"), Qt::LeftButton);
    QVERIFY(watch.seen_ms >= 0);
    QCOMPARE(ReadFile("latlon.txt"), QByteArray("old\r\n"));
    QCOMPARE(QDir(ProgramDir()).entryList(QDir::Files | QDir::Hidden), files);
    QVERIFY2(rand_.engine == before.engine, "the sequence moved");
    QVERIFY(form_->findChild<QAbstractButton*>("Command4")->isEnabled());
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(VisibleDialog(), nullptr);
    QCOMPARE(form_->isVisible(), !ClosesTheWindow(stop));
  }

  void dialogSaysHowFarAndTheTimeLeft_data() {
    QTest::addColumn<int>("units");
    QTest::addColumn<ProgressMeter::Reading>("reading");
    QTest::addColumn<QString>("text");
    const int bytes = static_cast<int>(ProgressDialog::Units::Bytes);
    const int records = static_cast<int>(ProgressDialog::Units::Records);
    QTest::newRow("bytes") << bytes << ProgressMeter::Reading{3u << 30, 1u << 30, 4}
                           << QStringLiteral("已读取 1.00 GiB，共 3.00 GiB（33%）\n剩余时间：约 0:08");
    QTest::newRow("records") << records << ProgressMeter::Reading{50000000, 12500000, 10}
                             << QStringLiteral(
                                    "已写入 12500000 个点，共 50000000 个点（25%）\n剩余时间：约 0:30");
    QTest::newRow("nothing done yet") << records << ProgressMeter::Reading{10, 0, 1}
                                      << QStringLiteral(
                                             "已写入 0 个点，共 10 个点（0%）\n剩余时间：正在估计…");
    QTest::newRow("size unknown") << bytes << ProgressMeter::Reading{0, 2048, 1}
                                  << QStringLiteral("已读取 2.00 KiB\n剩余时间：正在估计…");
  }
  void dialogSaysHowFarAndTheTimeLeft() {
    QFETCH(int, units);
    QFETCH(ProgressMeter::Reading, reading);
    QFETCH(QString, text);
    QCOMPARE(ProgressDialog::DetailText(static_cast<ProgressDialog::Units>(units), reading), text);
  }

  // The usage note: its whole text on hover, and its contact address to copy.
  void label2CopiesTheContactAddress() {
    auto* label = form_->findChild<QWidget*>("Label2");
    QAction* copy = nullptr;
    for (QAction* action : label->actions()) {
      if (action->text() == QStringLiteral("复制联系地址")) copy = action;
    }
    QVERIFY(copy != nullptr);
    QCOMPARE(label->contextMenuPolicy(), Qt::ActionsContextMenu);
    QGuiApplication::clipboard()->setText("before");
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(POINTTOOL_CONTACT_URL));
  }

 private:
  static void StopCases() {
    QTest::addColumn<Stop>("stop");
    QTest::newRow("Cancel button") << Stop::CancelButton;
    QTest::newRow("Esc") << Stop::EscKey;
    QTest::newRow("dialog closed") << Stop::DialogClose;
    QTest::newRow("window closed") << Stop::WindowClose;
    QTest::newRow("window system asks to close") << Stop::WindowCloseRequest;
    QTest::newRow("Ctrl+Q in the dialog") << Stop::CtrlQInDialog;
    QTest::newRow("Ctrl+W in the window") << Stop::CtrlWInWindow;
  }

  RandState rand_;
  Throttle throttle_;
  std::unique_ptr<Form1> form_;
};

QTEST_MAIN(LongWorkTest)
#include "long_work_test.moc"
