#include "app/qt/text_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

#include "app/qt/box_text.h"
#include "form/controls.h"

namespace pointtool {
namespace {

// Refuses every text longer than a box holds, so that QLineEdit undoes the whole insertion.
class LengthValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int&) const override {
    return input.size() <= kBoxMaxChars ? Acceptable : Invalid;
  }
};

// The number of characters that `event` types into a QPlainTextEdit; 0 for other keys.
qsizetype TypedChars(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return 1;
  const QString text = event.text();
  if (text.isEmpty() || !(text.at(0).isPrint() || text.at(0) == u'\t')) return 0;
  return text.size();
}

}  // namespace

LineBox::LineBox(const QString& text, QWidget* parent) : QLineEdit(parent) {
  // QLineEdit cuts an insertion at the maximum length, then validates. One character more than
  // a box holds makes every cut text invalid, so the validator refuses it whole; a higher
  // maximum would only cost time and memory, an undo step for each character inserted.
  setMaxLength(kBoxMaxChars + 1);
  setValidator(new LengthValidator(this));
  connect(this, &QLineEdit::inputRejected, this, &LineBox::onInputRejected);
  setBoxText(text);
}

void LineBox::setBoxText(const QString& text) { setText(FitToBox(text)); }

bool LineBox::refusedAtOnce(QClipboard::Mode mode) {
  // QLineEdit would insert, lay out and undo a cut of the text before refusing it; a text
  // that cannot fit even without its line ends is refused here at once.
  const QString text = QGuiApplication::clipboard()->text(mode);
  const qsizetype least = text.size() - text.count(u'\n') - text.count(u'\r');
  if (least <= kBoxMaxChars - (this->text().size() - selectedText().size())) return false;
  Q_EMIT pasteRefused();
  return true;
}

void LineBox::keyPressEvent(QKeyEvent* event) {
  const bool paste = event->matches(QKeySequence::Paste);
  if (paste && !isReadOnly() && refusedAtOnce(QClipboard::Clipboard)) return event->accept();
  typing_ = !paste;
  QLineEdit::keyPressEvent(event);
  typing_ = false;
}

void LineBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
      !isReadOnly() && refusedAtOnce(QClipboard::Selection)) {
    return event->accept();
  }
  QLineEdit::mouseReleaseEvent(event);
}

void LineBox::inputMethodEvent(QInputMethodEvent* event) {
  typing_ = true;
  QLineEdit::inputMethodEvent(event);
  typing_ = false;
}

void LineBox::onInputRejected() {
  // An insertion cut at the maximum length is rejected twice: for the cut, then as invalid.
  if (refusal_pending_) return;
  refusal_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, typed = typing_] {
        refusal_pending_ = false;
        if (typed) {
          QApplication::beep();
        } else {
          Q_EMIT pasteRefused();
        }
      },
      Qt::QueuedConnection);
}

MultiLineBox::MultiLineBox(QWidget* parent) : QPlainTextEdit(parent) {
  // After every change, such as a deletion, the mode that suits what the box now holds.
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fitWrap(held()); });
}

void MultiLineBox::setBoxText(const QString& text) {
  const QString fitted = FitToBox(text);
  fitWrap(fitted.size());
  setPlainText(fitted);
}

qsizetype MultiLineBox::held() const { return document()->characterCount() - 1; }

qsizetype MultiLineBox::selected() const {
  const QTextCursor cursor = textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void MultiLineBox::fitWrap(qsizetype chars) {
  const QTextOption::WrapMode mode = chars > kWordWrapMaxChars
                                         ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != mode) setWordWrapMode(mode);
}

void MultiLineBox::changeOfUnknownLength(void (QPlainTextEdit::*change)()) {
  fitWrap(kBoxMaxChars);
  (this->*change)();
  fitWrap(held());
}

void MultiLineBox::insertFromMimeData(const QMimeData* source) {
  // What QPlainTextEdit inserts: the plain text, with CR LF as one line end.
  const QString text = source->text();
  const qsizetype after = held() - selected() + text.size() - text.count(u"\r\n");
  if (after > kBoxMaxChars) {
    Q_EMIT pasteRefused();
    return;
  }
  fitWrap(after);
  QPlainTextEdit::insertFromMimeData(source);
}

void MultiLineBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) return changeOfUnknownLength(&QPlainTextEdit::undo);
  if (event->matches(QKeySequence::Redo)) return changeOfUnknownLength(&QPlainTextEdit::redo);
  if (const qsizetype typed = TypedChars(*event); typed > 0) {
    const qsizetype after = held() - selected() + typed;
    if (after > kBoxMaxChars) {
      QApplication::beep();
      return event->accept();
    }
    fitWrap(after);
  }
  QPlainTextEdit::keyPressEvent(event);
}

void MultiLineBox::inputMethodEvent(QInputMethodEvent* event) {
  const qsizetype after = held() - selected() + event->commitString().size();
  if (after > kBoxMaxChars) {
    QApplication::beep();
    return event->accept();
  }
  fitWrap(after);
  QPlainTextEdit::inputMethodEvent(event);
}

void MultiLineBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  // Undo and redo from the menu switch the wrap mode first, as their keys do.
  for (QAction* action : menu->actions()) {
    void (QPlainTextEdit::*change)() = nullptr;
    if (action->objectName() == QLatin1String("edit-undo")) change = &QPlainTextEdit::undo;
    if (action->objectName() == QLatin1String("edit-redo")) change = &QPlainTextEdit::redo;
    if (change == nullptr) continue;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this, change] { changeOfUnknownLength(change); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace pointtool
