// Form1 in memory, for tests: it starts like the real window, records every change the actions
// make and every text box they read, and lets a test act as the user (select an option, dismiss
// a message box) or change the world at a moment inside a click.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "form/form_ops.h"

namespace pointtool::testing {

class MemoryForm : public FormOps {
 public:
  // One change an action made, in the order made.
  struct Event {
    enum class Kind { SetText, SetEnabled, Message } kind;
    TextBox box{};    // SetText
    Button button{};  // SetEnabled
    bool enabled = false;
    std::string text;  // SetText, Message
    MessageIcon icon = MessageIcon::None;
  };

  // Initial texts of the control table, Option1 selected, Command1 disabled. `program_dir` is
  // what ProgramDir() answers.
  explicit MemoryForm(std::string program_dir = ".");

  // Counts the read and calls `while_reading` first.
  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override { return selected_ == option; }
  void SetEnabled(Button button, bool enabled) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override { return program_dir_; }

  // What the user does between actions.
  void Type(TextBox box, std::string text) { texts_[Index(box)] = std::move(text); }
  void Select(OptionButton option) { selected_ = option; }

  bool IsEnabled(Button button) const { return enabled_[Index(button)]; }
  const std::vector<Event>& Events() const { return events_; }
  // The texts of the message boxes shown so far.
  std::vector<std::string> Messages() const;
  // How many times `box` was read through Text since the window was made or its events cleared.
  int Reads(TextBox box) const { return reads_[Index(box)]; }
  // Forgets the events and the reads so far.
  void ClearEvents();

  // Called while a message box is up, before it is dismissed: the test can look at the window.
  std::function<void(const MemoryForm&)> while_message_shown;
  // Called each time a text box is read, before its text is returned: a moment inside the click
  // (the action has done what comes before that read) at which the test can look at the window
  // or change the files around it. It must not call Text itself.
  std::function<void(TextBox)> while_reading;

 private:
  template <typename E>
  static std::size_t Index(E e) { return static_cast<std::size_t>(e); }

  std::string program_dir_;
  std::array<std::string, 9> texts_;
  mutable std::array<int, 9> reads_{};
  std::array<bool, 6> enabled_{};
  OptionButton selected_ = OptionButton::Option1;
  std::vector<Event> events_;
};

}  // namespace pointtool::testing
