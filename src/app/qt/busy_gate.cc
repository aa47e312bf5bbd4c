#include "app/qt/busy_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace pointtool {
namespace {

bool IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
      return true;
    case QEvent::Close:  // the close button; the program may still close the window itself
      return event.spontaneous();
    default:
      return false;
  }
}

}  // namespace

BusyGate::BusyGate(QWidget* window) : QObject(window), window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

BusyGate::~BusyGate() { QCoreApplication::instance()->removeEventFilter(this); }

BusyGate::Hold BusyGate::hold() {
  ++holds_;
  return Hold(this);
}

BusyGate::Hold::~Hold() {
  if (gate_ == nullptr) return;
  // The input made while busy is queued by the window system; have it delivered now, while it
  // is still dropped.
  if (gate_->holds_ == 1) QGuiApplication::sync();
  --gate_->holds_;
}

bool BusyGate::eventFilter(QObject* receiver, QEvent* event) {
  if (holds_ == 0 || !IsUserInput(*event)) return false;
  bool aimed_here = false;
  if (receiver->isWidgetType()) {
    aimed_here = static_cast<QWidget*>(receiver)->window() == window_;
  } else if (auto* window = qobject_cast<QWindow*>(receiver)) {
    aimed_here = window == window_->windowHandle();
  }
  if (!aimed_here) return false;
  event->ignore();
  // Told after the event is dropped: the handler may well close the window later, and then
  // must not meet this request again.
  if (event->type() == QEvent::Close && close_handler_) close_handler_();
  return true;
}

}  // namespace pointtool
