// The busy mark of one window: while it is set, the window takes no input.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace pointtool {

// While at least one Hold is alive, every input event aimed at `window` or at a widget in it is
// dropped: mouse buttons and moves, the wheel, keys and shortcuts, input method text, context
// menus, drag and drop, touch, tablet, and the window system's request to close. Other
// top-level windows, such as the message boxes or a progress dialog that the busy work shows,
// take input as usual. A close request so dropped is still told to the close handler, if one
// is set, so that the window can act on it once the busy work allows.
//
// Releasing the last Hold, still busy, first has the window system deliver everything it
// queued meanwhile and drops it, so no input made during the busy time reaches the window
// afterwards. That is done on the window's thread, which creates and releases the Holds; the
// busy work itself may run anywhere while the event loop goes on.
class BusyGate : public QObject {
 public:
  // Filters the application's events from now on. The gate is a child of `window`.
  explicit BusyGate(QWidget* window);
  ~BusyGate() override;

  class Hold {
   public:
    Hold(Hold&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class BusyGate;
    explicit Hold(BusyGate* gate) : gate_(gate) {}
    BusyGate* gate_;
  };

  // Marks the window busy until the returned Hold is destroyed.
  [[nodiscard]] Hold hold();

  bool busy() const { return holds_ > 0; }

  // Runs `handler` on the window's thread for each close request that the window system makes
  // while the window is busy (the request itself is dropped all the same).
  void setCloseHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  QWidget* window_;
  int holds_ = 0;
  std::function<void()> close_handler_;
};

}  // namespace pointtool
