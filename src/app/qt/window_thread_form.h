// The window operations for an action that runs on a thread other than the window's: each one
// is carried out on the window's thread, in the order the action makes them, and returns once
// it is done there, with its result.
#pragma once

#include <QObject>

#include <functional>

#include "form/form_ops.h"

namespace pointtool {

class WindowThreadForm final : public FormOps {
 public:
  // `window` carries out the operations on the thread of `context` (the window itself, say),
  // which must go on handling events while the action runs. `before_message`, if given, runs
  // there right before each ShowMessage. Called on that very thread, the operations run at once.
  WindowThreadForm(FormOps& window, QObject* context, std::function<void()> before_message = {});

  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override;
  void SetEnabled(Button button, bool enabled) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override;

 private:
  // Runs `operation` on the context's thread and waits for it.
  void OnWindowThread(const std::function<void()>& operation) const;

  FormOps& window_;
  QObject* const context_;
  const std::function<void()> before_message_;
};

}  // namespace pointtool
