// The window's language: Chinese, its texts' own, for a Chinese user and for the C locale;
// English for any other, with every text of the control table translated and still shown whole.
#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTranslator>
#include <QtTest>

#include "app/qt/box_text.h"
#include "app/qt/form1.h"
#include "app/qt/map_window.h"
#include "app/qt/translation.h"
#include "form/controls.h"
#include "test_input.h"

using namespace pointtool;
using pointtool::testing::MessageBoxes;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void RemoveTranslations() {
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { RemoveTranslations(); }

  void chineseForChineseAndForTheCLocale_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("zh-CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << true;
    QTest::newRow("zh-TW") << QStringList{"zh-TW", "zh-Hant-TW"} << true;
    QTest::newRow("zh") << QStringList{"zh"} << true;
    QTest::newRow("C") << QStringList{"C"} << true;
    QTest::newRow("POSIX") << QStringList{"POSIX"} << true;
    QTest::newRow("none") << QStringList{} << true;
    QTest::newRow("en-US") << QStringList{"en-US", "en-Latn-US", "en"} << false;
    QTest::newRow("de-DE") << QStringList{"de-DE", "de"} << false;
    QTest::newRow("English first, Chinese second") << QStringList{"en", "zh-CN"} << false;
    QTest::newRow("a language that only begins like it") << QStringList{"zu-ZA"} << false;
  }
  void chineseForChineseAndForTheCLocale() {
    QFETCH(QStringList, languages);
    QFETCH(bool, chinese);
    QCOMPARE(SpeaksChinese(languages), chinese);
    QVERIFY(InstallTranslation(*QCoreApplication::instance(), languages));
    QCOMPARE(QCoreApplication::translate("pointtool::Form1", kFormCaption.data()),
             chinese ? Q(kFormCaption) : QStringLiteral("Nearest point and segment - ByWendrel"));
  }

  // The caption, a button and a message in each language; the map window's caption.
  void theWindowInEachLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("command2");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("map");
    QTest::newRow("zh-CN") << "zh-CN" << Q(kFormCaption) << "2查询最近点" << "没有粘贴" << "地图";
    QTest::newRow("en-US") << "en-US" << "Nearest point and segment - ByWendrel"
                           << "2 Find nearest" << "Not pasted" << "Map";
  }
  void theWindowInEachLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, caption);
    QFETCH(QString, command2);
    QFETCH(QString, refusal);
    QFETCH(QString, map);
    QVERIFY(InstallTranslation(*QCoreApplication::instance(), {language}));
    RandState rand;
    Form1 form(rand);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(form.findChild<QAbstractButton*>("Command2")->text(), command2);
    // A paste that does not fit: the warning, with the limit.
    MessageBoxes boxes;
    QGuiApplication::clipboard()->setText(QString(kBoxMaxChars + 1, QChar('x')));
    QTest::keyClick(form.findChild<QLineEdit*>("Text1"), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith(refusal), qPrintable(boxes.texts[0]));
    QVERIFY(boxes.texts[0].contains("32,768"));
    auto* command7 = form.findChild<QAbstractButton*>("Command7");
    QCOMPARE(command7->text(), map);
    command7->click();
    QVERIFY(form.mapWindow());
    QVERIFY(QTest::qWaitForWindowExposed(form.mapWindow()));
    QCOMPARE(form.mapWindow()->windowTitle(), map);
  }

  // Every Chinese caption, initial text and tooltip of the table has its English text, which
  // shows whole; texts of ASCII alone (numbers, "Command1") are the same in both languages.
  void everyTextOfTheTableIsTranslated() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/pointtool_en.qm")));
    const auto translated = [&english](std::string_view text) {
      if (text.ends_with("\r\n")) text.remove_suffix(2);
      return english.translate("pointtool::Form1", std::string(text).c_str());
    };
    QVERIFY(!translated(kFormCaption).isEmpty());
    for (const Control& control : kControls) {
      for (std::string_view text : {control.text, control.tooltip}) {
        if (IsAscii(text)) continue;
        QVERIFY2(!translated(text).isEmpty(), control.name.data());
        QVERIFY2(IsAscii(translated(text).toStdString()), control.name.data());
      }
    }
    // The initial texts of the boxes hold no field separator: read as a point, they are 0, 0.
    for (const char* box : {"Text1", "Text8"}) {
      QVERIFY(!translated(FindControl(box)->text).contains(','));
    }

    QCoreApplication::installTranslator(&english);
    RandState rand;
    Form1 form(rand);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const Control& control : kControls) {
      auto* widget = form.findChild<QWidget*>(Q(control.name));
      const QFontMetrics metrics(widget->font());
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        QVERIFY2(metrics.horizontalAdvance(button->text()) + 2 * margin <= button->width(),
                 control.name.data());
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        QVERIFY2(label->text().isEmpty() || IsAscii(label->text().toStdString()),
                 control.name.data());
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                  Qt::TextWordWrap, label->text());
        QVERIFY2(needed.height() <= label->height(), control.name.data());
      }
    }
    QCoreApplication::removeTranslator(&english);
  }
};

QTEST_MAIN(TranslationTest)
#include "translation_test.moc"
