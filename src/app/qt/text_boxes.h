// The two kinds of text box of Form1. Each holds at most kBoxMaxChars characters and never
// cuts a text: a longer text set by the program is shortened in the middle with a note
// (FitToBox), a paste or drop that does not fit is refused whole, and a typed character that
// does not fit is refused with a beep.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace pointtool {

// The single-line box.
class LineBox : public QLineEdit {
  Q_OBJECT

 public:
  LineBox(const QString& text, QWidget* parent);

  // Replaces the text with FitToBox(text).
  void setBoxText(const QString& text);

 Q_SIGNALS:
  // A paste or drop was refused, the text unchanged: the box would have held more than
  // kBoxMaxChars characters.
  void pasteRefused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // Refuses a paste of the clipboard's `mode` text that cannot fit, telling why; false when it
  // may fit, which the validator then decides.
  bool refusedAtOnce(QClipboard::Mode mode);
  void onInputRejected();

  bool typing_ = false;  // inside a key press that is not a paste, or input method text
  bool refusal_pending_ = false;
};

// The multi-line box. It wraps at word boundaries up to kWordWrapMaxChars characters and
// anywhere beyond, switching before a change makes the text long so that no long text is ever
// laid out the costly way.
class MultiLineBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MultiLineBox(QWidget* parent);

  // Replaces the text with FitToBox(text); line ends are LF.
  void setBoxText(const QString& text);

  // The number of characters the box holds, a line end counting one.
  qsizetype held() const;

 Q_SIGNALS:
  // As LineBox::pasteRefused.
  void pasteRefused();

 protected:
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  qsizetype selected() const;
  // Sets the wrap mode for a text of `chars` characters.
  void fitWrap(qsizetype chars);
  // Runs `change`, whose result may be of any length up to kBoxMaxChars, such as an undo.
  void changeOfUnknownLength(void (QPlainTextEdit::*change)());
};

}  // namespace pointtool
