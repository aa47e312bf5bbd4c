#include "app/qt/box_text.h"

#include <QCoreApplication>
#include <QLocale>

#include "form/controls.h"

namespace pointtool {
namespace {

// Counts with thousands separators, as "934,464".
QString Count(qsizetype n) { return QLocale(QLocale::English).toString(qlonglong{n}); }

QString OmissionNote(qsizetype left_out) {
  return QStringLiteral("…［此处省略了") + Count(left_out) + QStringLiteral("个字符］…");
}

}  // namespace

QString ShortenMiddle(const QString& text, qsizetype max_chars) {
  if (text.size() <= max_chars) return text;
  // The note for the whole length is at least as long as the note for what is left out.
  const qsizetype keep = max_chars - OmissionNote(text.size()).size();
  qsizetype head = keep / 2;
  qsizetype tail = keep - head;
  if (text.at(head - 1).isHighSurrogate()) --head;
  if (text.at(text.size() - tail).isLowSurrogate()) --tail;
  return text.left(head) + OmissionNote(text.size() - head - tail) + text.right(tail);
}

QString FitToBox(const QString& text) { return ShortenMiddle(text, kBoxMaxChars); }

QString PasteRefusal() {
  return QCoreApplication::translate(
             "pointtool::Form1",
             "没有粘贴：粘贴的文本放进这个框后会超过它最多能容纳的%1个字符。框里的文本保持不变。")
      .arg(Count(kBoxMaxChars));
}

}  // namespace pointtool
