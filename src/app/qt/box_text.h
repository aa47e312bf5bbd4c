// The texts that keep every text box and message box of Form1 short enough to show at once.
#pragma once

#include <QString>

namespace pointtool {

// `text` unchanged when it has at most `max_chars` UTF-16 code units, otherwise its first and
// last parts joined by a note of how many code units were left out, `max_chars` code units at
// most in all. A surrogate pair is never split. Precondition: `max_chars` is at least 100.
QString ShortenMiddle(const QString& text, qsizetype max_chars);

// `text` as a text box holds it: ShortenMiddle(text, kBoxMaxChars).
QString FitToBox(const QString& text);

// The warning shown when a paste or drop is refused because the box would then hold more than
// kBoxMaxChars characters.
QString PasteRefusal();

}  // namespace pointtool
