// The map window on the real widgets, offscreen: Command7 opens it, it follows the actions and
// frames what they made until the user moves the view, and Home frames it all again.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScreen>
#include <QtTest>

#include <fstream>

#include "app/qt/form1.h"
#include "app/qt/map_window.h"
#include "map/map_render.h"
#include "support/map_pixels.h"
#include "test_input.h"
#include "text/fields.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;
using pointtool::testing::Near;
using pointtool::testing::PixelAt;

namespace {

// Whether `p` falls on the picture of `view`, away from its edges.
bool Framed(const MapView& view, Point p) {
  // The margin is 5% of each side: in a picture 800 pixels wide, x must lie strictly between 40
  // and 760. A point that only just touches the border therefore does not count as framed.
  const QPointF at = view.ToPixel(p);
  return at.x() > 0.05 * view.size.width() && at.x() < 0.95 * view.size.width() &&
         at.y() > 0.05 * view.size.height() && at.y() < 0.95 * view.size.height();
}

}  // namespace

class MapWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test, so every test starts with a new window and a default random state. The
  // stream is a temporary that closes at the end of its statement, so the three records are on
  // disk before the window is told to use that directory.
  void init() {
    QVERIFY(data_.isValid());
    std::ofstream(QFile::encodeName(data_.filePath("temp.txt")).toStdString(), std::ios::binary)
        << "121.3,31.0,west\r\n121.9,31.6,north-east\r\n122.4,30.2,far\r\n";
    rand_ = RandState{};
    form_ = std::make_unique<Form1>(rand_);
    form_->SetProgramDir(QFile::encodeName(data_.path()).toStdString());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void command7OpensOneWindowNamedMapBesideForm1() {
    QVERIFY(!form_->mapWindow());
    click("Command7");
    MapWindow* map = form_->mapWindow();
    QVERIFY(map);
    QVERIFY(QTest::qWaitForWindowExposed(map));
    QCOMPARE(map->windowTitle(), QStringLiteral("地图"));
    QVERIFY(!map->isModal());
    // Wholly on Form1's screen (the offscreen one is small); beside Form1 when there is room.
    const QRect screen = form_->screen()->availableGeometry();
    QVERIFY(screen.contains(map->frameGeometry()));
    if (screen.right() - form_->frameGeometry().right() >= map->frameGeometry().width() + 8) {
      QVERIFY(map->x() >= form_->x() + form_->width());
    }
    click("Command7");
    int maps = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      maps += top->isVisible() && top->windowTitle() == QStringLiteral("地图");
    }
    QCOMPARE(maps, 1);
    // Form1 takes its clicks as before.
    click("Command3");
    QVERIFY(form_->Text(TextBox::Text1).find(',') != std::string::npos);
  }

  // A new P after 计算垂足 leaves the Foot box as it was, and the map with it: the foot drawn
  // is the box's, its perpendicular from the P it was dropped from.
  void theFootStaysTheFootBoxsAfterANewP() {
    click("Command7");
    MapWindow* map = form_->mapWindow();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    form_->SetText(TextBox::Text1, "121.8,31.5");
    form_->SetText(TextBox::Text8, "121.0,30.5,121.6,30.9");
    click("Command6");
    QVERIFY(map->scene().foot);
    const Point foot = map->scene().foot->foot.at;
    const std::string foot_box = form_->Text(TextBox::Text9);
    click("Command3");
    QVERIFY(map->scene().p);
    QVERIFY(!(*map->scene().p == Point{121.8, 31.5}));
    QCOMPARE(form_->Text(TextBox::Text9), foot_box);
    QVERIFY(map->scene().foot);
    QVERIFY(map->scene().foot->foot.at == foot);
    QVERIFY(map->scene().foot_from && *map->scene().foot_from == (Point{121.8, 31.5}));
  }

  // A segment out where a double's step is many degrees: the window paints it and goes on.
  void paintsAFarSegmentAndItsFoot() {
    click("Command7");
    MapWindow* map = form_->mapWindow();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    form_->SetText(TextBox::Text1, "1,1");
    form_->SetText(TextBox::Text8, "0,0,1e19,0");
    click("Command6");
    QVERIFY(map->scene().segment);
    const QImage picture = grab(map);
    QCOMPARE(picture.size(), map->view().size);
  }

  void followsTheActionsAndFramesWhatTheyMade() {
    click("Command7");
    MapWindow* map = form_->mapWindow();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    // Nothing has been clicked but Command7, so there is no P yet; the picture taken here is the
    // baseline that the first P must change.
    QVERIFY(!map->scene().p);
    const QImage empty = grab(map);

    click("Command3");
    QVERIFY(map->scene().p);
    QCOMPARE(map->scene().p->x, NumberOf(TextBox::Text1, 1));
    QVERIFY(Framed(map->view(), *map->scene().p));
    QVERIFY(grab(map) != empty);

    click("Command2");
    // The nearest record may arrive after the click has returned, so the check is retried while
    // events are processed. The same holds for the busy() waits below, which must come before the
    // density or the pixels are read.
    QTRY_VERIFY(map->scene().nearest.has_value());
    QVERIFY(Framed(map->view(), map->scene().nearest->at));
    QVERIFY(QString::fromStdString(form_->Text(TextBox::Text2))
                .startsWith(QString::fromStdString(map->scene().nearest->name) + ",X="));
    QTRY_VERIFY(!map->busy());
    QVERIFY(map->density());
    QCOMPARE(map->density()->records, std::uint64_t{3});

    // A segment whose foot lies off it: the extension and its nearer end drawn.
    form_->SetText(TextBox::Text1, "121.8,31.5");
    // Taking degrees as plane coordinates, P projects onto this segment at (0.8*0.2 + 1.0*0.1) /
    // (0.2*0.2 + 0.1*0.1) = 5.2 of its length. That is past 1, so the foot lies beyond the second
    // end, 121.2,30.6, which is the nearer one.
    form_->SetText(TextBox::Text8, "121.0,30.5,121.2,30.6");
    click("Command6");
    QVERIFY(map->scene().foot);
    QVERIFY(!map->scene().foot->foot.on_segment);
    QVERIFY(form_->Text(TextBox::Text9).find("不在线段上") != std::string::npos);
    for (Point p : {map->scene().segment->first, map->scene().segment->second,
                    map->scene().foot->foot.at}) {
      QVERIFY(Framed(map->view(), p));
    }
    QTRY_VERIFY(!map->busy());
    // The nearest record is the new P's, found again.
    QVERIFY(map->scene().nearest);
    // From 121.8,31.5 this record is 0.1 away on both axes, against 0.5 on both for "west" and 0.6
    // and 1.3 for "far".
    QCOMPARE(map->scene().nearest->name, std::string("north-east"));
    const QImage picture = grab(map);
    QVERIFY(Near(PixelAt(picture, map->view(), map->scene().foot->foot.at), map_colour::kFoot));
    QVERIFY(Near(PixelAt(picture, map->view(), map->scene().foot->nearest),
                 map_colour::kSegmentEnd));
    QVERIFY(Near(PixelAt(picture, map->view(), *map->scene().p), map_colour::kP));

    click("Command5");
    QCOMPARE(map->scene().segment->first.x, NumberOf(TextBox::Text8, 1));
    QVERIFY(Framed(map->view(), map->scene().segment->second));

    // The random points: their box, and a sample of them once written.
    form_->SetText(TextBox::Text7, "40");
    // Must exist before the click: its timer presses OK on the box that ends the writing, which
    // would otherwise stay up.
    MessageBoxes boxes;
    click("Command4");
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("OK")});
    QVERIFY(map->scene().box);
    QCOMPARE(map->scene().box->x2, 130.0);
    QTRY_COMPARE(map->scene().samples.size(), std::size_t{40});
  }

  void keepsTheUsersViewUntilHome() {
    click("Command7");
    MapWindow* map = form_->mapWindow();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    click("Command3");
    QWidget* canvas = map->findChild<QWidget*>(QStringLiteral("MapCanvas"));
    // Drags the canvas by 60 pixels across and 30 down, which is what marks the view as the
    // user's.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(canvas, QPoint(260, 230));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(260, 230));
    QVERIFY(map->userMoved());
    const MapView moved = map->view();
    QTest::keyClick(map, Qt::Key_Plus);
    QCOMPARE(map->view().pixels_per_degree, moved.pixels_per_degree * 2);
    const MapView zoomed = map->view();

    form_->SetText(TextBox::Text1, "100,10");
    click("Command3");  // draws a new P, which the view no longer follows
    // Compares the whole view, so neither a shift nor a change of scale gets through.
    QCOMPARE(map->view(), zoomed);
    QTest::keyClick(map, Qt::Key_Home);
    QVERIFY(!map->userMoved());
    QVERIFY(Framed(map->view(), *map->scene().p));
  }

  void savesThePictureAsPngAndSvg() {
    click("Command7");
    MapWindow* map = form_->mapWindow();
    click("Command3");
    QVERIFY(map->saveTo(data_.filePath("map.png")));
    QImage saved(data_.filePath("map.png"));
    QCOMPARE(saved.size(), map->view().size);
    QVERIFY(map->saveTo(data_.filePath("map.svg")));
    QFile svg(data_.filePath("map.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
    // A PDF by its ending, not a PNG called map.pdf.png.
    QVERIFY(map->saveTo(data_.filePath("map.pdf")));
    QFile pdf(data_.filePath("map.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF-"));
    QVERIFY(!QFile::exists(data_.filePath("map.pdf.png")));
    // A PNG with its world file beside it.
    QVERIFY(QFile::exists(data_.filePath("map.pgw")));
  }

 private:
  // A missing button is reported by its name, but QVERIFY2 returns only from this helper, so the
  // calling test carries on.
  void click(const char* name) {
    auto* button = form_->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
  }
  double NumberOf(TextBox box, int field) { return NumberField(form_->Text(box), field); }
  // Grabs the canvas alone, not the whole window, so that positions from the view's ToPixel can be
  // looked up in the image.
  QImage grab(MapWindow* map) {
    return map->findChild<QWidget*>(QStringLiteral("MapCanvas"))->grab().toImage();
  }

  QTemporaryDir data_;
  RandState rand_;
  // Declared last and so destroyed first, before the random state it was constructed with.
  std::unique_ptr<Form1> form_;
};

QTEST_MAIN(MapWindowTest)
#include "map_window_test.moc"
