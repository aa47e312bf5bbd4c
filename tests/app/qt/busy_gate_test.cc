// BusyGate on a small window of its own, under the offscreen platform: input of every kind,
// delivered while the window is busy, has no effect then or afterwards.
#include "app/qt/busy_gate.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <optional>

#include "test_input.h"

using namespace pointtool;
using pointtool::testing::PostClick;
using pointtool::testing::PostKeys;

namespace {

// A window with a button and a box that takes drops and asks for context menus.
struct Window {
  QWidget widget;
  QPushButton* button = new QPushButton("button", &widget);
  QLineEdit* box = new QLineEdit(&widget);
  int clicks = 0;
  int menus = 0;

  Window() {
    widget.resize(300, 100);
    button->setGeometry(0, 0, 100, 30);
    box->setGeometry(0, 40, 200, 30);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    QObject::connect(box, &QWidget::customContextMenuRequested, [this] { ++menus; });
  }
  // Whatever any input below changes.
  QString State() const { return QString("%1 %2 %3").arg(clicks).arg(menus).arg(box->text()); }
};

QPoint CentreIn(QWidget* child) { return child->geometry().center(); }

void SendDrop(QWidget* target, const QString& text) {
  QMimeData data;
  data.setText(text);
  const QPointF at(target->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &drop);
}

}  // namespace

Q_DECLARE_METATYPE(std::function<void(Window&)>)

class BusyGateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    window_.emplace();
    gate_ = new BusyGate(&window_->widget);
    window_->widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window_->widget));
    QApplication::setActiveWindow(&window_->widget);
    QVERIFY(QTest::qWaitForWindowActive(&window_->widget));
    window_->box->setFocus();
  }
  void cleanup() { window_.reset(); }

  // Each input, made while busy, is dropped; made while idle, it works (so the test can fail).
  void dropsInputWhileBusy_data() {
    QTest::addColumn<std::function<void(Window&)>>("input");
    QTest::addColumn<QString>("idle_state");
    using Input = std::function<void(Window&)>;
    QTest::newRow("click through the window system")
        << Input([](Window& w) {
             QTest::mouseClick(w.widget.windowHandle(), Qt::LeftButton, {}, CentreIn(w.button));
           })
        << "1 0 ";
    QTest::newRow("keys through the window system")
        << Input([](Window& w) { QTest::keyClick(w.widget.windowHandle(), Qt::Key_X, {}); })
        << "0 0 x";
    QTest::newRow("keys sent to the box")
        << Input([](Window& w) { QTest::keyClicks(w.box, "typed"); }) << "0 0 typed";
    QTest::newRow("click queued for later") << Input([](Window& w) { PostClick(w.button); })
                                            << "1 0 ";
    QTest::newRow("keys queued for later") << Input([](Window& w) { PostKeys(w.box, "q"); })
                                           << "0 0 q";
    QTest::newRow("drop on the box")
        << Input([](Window& w) { SendDrop(w.box, "dropped"); }) << "0 0 dropped";
    QTest::newRow("context menu") << Input([](Window& w) {
      const QPoint at = w.box->rect().center();
      QContextMenuEvent event(QContextMenuEvent::Keyboard, at, w.box->mapToGlobal(at));
      QCoreApplication::sendEvent(w.box, &event);
    }) << "0 1 ";
  }
  void dropsInputWhileBusy() {
    QFETCH(std::function<void(Window&)>, input);
    QFETCH(QString, idle_state);
    {
      const BusyGate::Hold hold = gate_->hold();
      QVERIFY(gate_->busy());
      input(*window_);
    }  // queued input is delivered, and dropped, before the gate opens
    QVERIFY(!gate_->busy());
    QCoreApplication::processEvents();
    QCOMPARE(window_->State(), QString("0 0 "));

    input(*window_);
    QCoreApplication::processEvents();
    QCOMPARE(window_->State(), idle_state);
  }

  // A dialog of the busy window, such as a message box, is a window of its own: it works.
  void otherWindowsTakeInput() {
    QDialog dialog(&window_->widget);
    auto* ok = new QPushButton("OK", &dialog);
    int clicks = 0;
    connect(ok, &QPushButton::clicked, [&clicks] { ++clicks; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const BusyGate::Hold hold = gate_->hold();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }

  // The window system's request to close is dropped while busy, but told to the handler; an
  // idle window takes it as usual.
  void tellsOfACloseRequestWhileBusy() {
    int told = 0;
    gate_->setCloseHandler([&told] { ++told; });
    auto request_close = [this] {  // whether the window took the request
      QCloseEvent request;
      QSpontaneKeyEvent::setSpontaneous(&request);
      // notify(), unlike sendEvent(), keeps the event spontaneous, as the window system's are.
      QApplication::instance()->notify(&window_->widget, &request);
      return request.isAccepted();
    };
    {
      const BusyGate::Hold hold = gate_->hold();
      QVERIFY(!request_close());
      QCOMPARE(told, 1);
    }
    QVERIFY(request_close());
    QCOMPARE(told, 1);
  }

  void staysBusyUntilTheLastHoldEnds() {
    std::optional<BusyGate::Hold> outer(gate_->hold());
    {
      BusyGate::Hold inner = gate_->hold();
      const BusyGate::Hold moved = std::move(inner);
    }
    QVERIFY(gate_->busy());
    QTest::mouseClick(window_->button, Qt::LeftButton);
    QCOMPARE(window_->clicks, 0);
    outer.reset();
    QVERIFY(!gate_->busy());
    QTest::mouseClick(window_->button, Qt::LeftButton);
    QCOMPARE(window_->clicks, 1);
  }

 private:
  std::optional<Window> window_;
  BusyGate* gate_ = nullptr;  // a child of the window
};

QTEST_MAIN(BusyGateTest)
#include "busy_gate_test.moc"
