// ShortenMiddle: a long text keeps its two ends and says how much of its middle is left out.
#include "app/qt/box_text.h"

#include <QRegularExpression>
#include <QtTest>

#include "form/controls.h"

using namespace pointtool;

namespace {

// `count` characters: a run of letters, or of pairs of UTF-16 surrogates (U+1F600) after
// `prefix` letters, so that one cut or the other falls inside a pair.
QString Letters(qsizetype count) {
  QString text;
  for (qsizetype i = 0; i < count; ++i) text += QChar(char16_t(u'a' + i % 26));
  return text;
}
QString Pairs(qsizetype count, qsizetype prefix) {
  QString text = Letters(prefix);
  while (text.size() < count) text += QString::fromUcs4(U"\U0001F600");
  return text;
}

}  // namespace

class BoxTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keepsBothEnds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("max");
    QTest::newRow("exactly the most a box holds")
        << Letters(kBoxMaxChars) << qsizetype{kBoxMaxChars};
    QTest::newRow("one character more") << Letters(kBoxMaxChars + 1) << qsizetype{kBoxMaxChars};
    QTest::newRow("a million") << Letters(1'000'000) << qsizetype{kBoxMaxChars};
    QTest::newRow("a message") << Letters(5000) << qsizetype{kMessageMaxChars};
    QTest::newRow("surrogate pairs, even") << Pairs(100'000, 0) << qsizetype{kBoxMaxChars};
    QTest::newRow("surrogate pairs, odd") << Pairs(100'001, 1) << qsizetype{kBoxMaxChars};
    QTest::newRow("surrogate pairs, message") << Pairs(5001, 1) << qsizetype{kMessageMaxChars};
  }
  void keepsBothEnds() {
    QFETCH(QString, text);
    QFETCH(qsizetype, max);
    const QString shown = ShortenMiddle(text, max);
    QVERIFY(shown.size() <= max);
    QVERIFY(shown.isValidUtf16());
    if (text.size() <= max) {
      QCOMPARE(shown, text);
      return;
    }
    static const QRegularExpression note(
        QStringLiteral("…［此处省略了([1-9][0-9]{0,2}(,[0-9]{3})*)个字符］…"));
    const QRegularExpressionMatch match = note.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown.left(200)));
    const qsizetype head = match.capturedStart();
    const qsizetype tail = shown.size() - match.capturedEnd();
    QCOMPARE(shown.left(head), text.left(head));
    QCOMPARE(shown.right(tail), text.right(tail));
    QCOMPARE(match.captured(1).remove(u',').toLongLong(), text.size() - head - tail);
    QVERIFY(qAbs(head - tail) <= 2);  // as much of the end as of the start
    QVERIFY(shown.size() >= max - 32);  // and little more left out than the note takes
  }
};

QTEST_MAIN(BoxTextTest)
#include "box_text_test.moc"
