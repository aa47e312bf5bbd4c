// The map window placed beside Form1 on screens large and small: wholly on the screen always,
// beside Form1 where there is room.
#include <QtTest>

#include "app/qt/window_placement.h"

using namespace pointtool;

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void staysOnTheScreen_data() {
    QTest::addColumn<QRect>("form");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("placed");
    const QSize map(900, 640);
    // Form1 786 wide at the left of a 1280-wide screen: beside it, narrowed.
    QTest::newRow("narrow room") << QRect(0, 0, 786, 560) << QRect(0, 0, 1280, 800)
                                 << QRect(794, 0, 486, 640);
    // On a 1024-wide screen there is no room beside it: over it.
    QTest::newRow("small screen") << QRect(0, 0, 786, 560) << QRect(0, 0, 1024, 768)
                                  << QRect(QPoint(0, 0), map);
    QTest::newRow("room to the right") << QRect(0, 0, 786, 560) << QRect(0, 0, 1920, 1080)
                                       << QRect(QPoint(794, 0), map);
    QTest::newRow("room to the left") << QRect(1000, 100, 786, 560) << QRect(0, 0, 1920, 1080)
                                      << QRect(QPoint(92, 100), map);
    QTest::newRow("smaller than the map") << QRect(0, 200, 786, 560) << QRect(0, 0, 800, 600)
                                          << QRect(0, 0, 800, 600);
    QTest::newRow("off the screen's top") << QRect(0, -40, 786, 560) << QRect(0, 24, 1920, 1056)
                                          << QRect(QPoint(794, 24), map);
    QTest::newRow("second screen") << QRect(2000, 700, 786, 560) << QRect(1920, 0, 1280, 1024)
                                   << QRect(QPoint(1920, 384), map);
  }
  void staysOnTheScreen() {
    QFETCH(QRect, form);
    QFETCH(QRect, screen);
    QFETCH(QRect, placed);
    const QRect frame = PlaceBeside(form, QSize(900, 640), screen);
    QCOMPARE(frame, placed);
    QVERIFY(screen.contains(frame));
  }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
