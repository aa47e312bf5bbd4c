// Form1 laid out for the font in use: at 9, 10, 14 and 18 points every place and size of the
// control table grows by one factor, and every caption, text and note shows whole.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>

#include "app/qt/form1.h"
#include "form/controls.h"

using namespace pointtool;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

int Scaled(int twips, double factor) { return static_cast<int>(std::lround(twips * factor / 15)); }

}  // namespace

class Form1LayoutTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void growsWithTheFont_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("changed");  // the font set on the window after it was made
    for (int points : {9, 10, 14, 18}) {
      QTest::addRow("%d pt at start", points) << points << false;
      QTest::addRow("%d pt changed", points) << points << true;
    }
  }
  void growsWithTheFont() {
    QFETCH(int, points);
    QFETCH(bool, changed);
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(points);
    if (!changed) QApplication::setFont(font);
    RandState rand;
    Form1 form(rand);
    if (changed) form.setFont(font);
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const double factor = form.layoutFactor();
    // At least as large as the font, against the 9 points at 96 dots per inch of the table.
    const double dpi = form.logicalDpiY();
    QVERIFY2(factor >= points / 9.0 * dpi / 96 - 1e-9, qPrintable(QString::number(factor)));
    QCOMPARE(form.size(), QSize(Scaled(8685, factor), Scaled(5565, factor)));
    for (const Control& control : kControls) {
      auto* widget = form.findChild<QWidget*>(Q(control.name));
      QVERIFY2(widget, control.name.data());
      QCOMPARE(widget->font().pointSize(), points);
      QCOMPARE(widget->geometry(), QRect(Scaled(control.left, factor), Scaled(control.top, factor),
                                         Scaled(control.width, factor),
                                         Scaled(control.height, factor)));
      const QFontMetrics metrics(widget->font());
      const QSize size = widget->size();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Its caption on one line, within the margins the style keeps on either side.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        QVERIFY2(metrics.horizontalAdvance(button->text()) + 2 * margin <= size.width(),
                 control.name.data());
        QVERIFY2(metrics.height() < size.height(), control.name.data());
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // The whole note, the contact address at its end included.
        const QRect needed = metrics.boundingRect(QRect(0, 0, size.width(), 100000),
                                                  Qt::TextWordWrap, label->text());
        QVERIFY2(needed.height() <= size.height(), control.name.data());
        QVERIFY2(needed.width() <= size.width(), control.name.data());
      } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        QVERIFY2(metrics.horizontalAdvance(line->text()) < size.width(), control.name.data());
        QVERIFY2(metrics.height() < size.height(), control.name.data());
      } else if (qobject_cast<QPlainTextEdit*>(widget)) {
        QVERIFY2(metrics.lineSpacing() < size.height(), control.name.data());  // a line at least
      }
    }
    qInfo("%d pt: factor %.3f, window %dx%d", points, factor, form.width(), form.height());
  }

  // The user's resizing moves nothing.
  void keepsItsPlacesWhenResized() {
    RandState rand;
    Form1 form(rand);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect before = form.findChild<QWidget*>("Label2")->geometry();
    form.resize(form.size() * 2);
    QCOMPARE(form.findChild<QWidget*>("Label2")->geometry(), before);
  }
};

QTEST_MAIN(Form1LayoutTest)
#include "form1_layout_test.moc"
