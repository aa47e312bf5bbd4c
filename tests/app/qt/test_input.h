// Small helpers of the widget tests: input queued for later, and message boxes answered as
// they come up.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <utility>

namespace pointtool::testing {

// Queues a left click at the centre of `target`, to be delivered by the event loop.
inline void PostClick(QWidget* target) {
  const QPointF at(target->rect().center());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::LeftButton, {}));
  }
}

// Queues key presses and releases that type `text` (lower-case ASCII letters) into `target`.
inline void PostKeys(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    const int key = Qt::Key_A + (c.unicode() - u'a');
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QCoreApplication::postEvent(target, new QKeyEvent(type, key, {}, QString(c)));
    }
  }
}

// From construction on, answers every message box as soon as it is up: records its text and
// icon, runs `during` (if set; once, at the next box) while the box is up and then clicks its
// OK button.
class MessageBoxes {
 public:
  MessageBoxes() {
    timer_.callOnTimeout([this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts.append(box->text());
      icons.append(box->icon());
      plain &= box->textFormat() == Qt::PlainText;
      if (during) std::exchange(during, nullptr)();
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start(1);
  }

  std::function<void()> during;
  QStringList texts;
  QList<QMessageBox::Icon> icons;
  bool plain = true;  // every box showed its text as plain text

 private:
  QTimer timer_;
};

}  // namespace pointtool::testing
