// Form1 without a window, for the command line: the text boxes as a table of texts starting
// from the window's initial ones, the message boxes collected instead of shown.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "form/form_ops.h"

namespace pointtool {

class CliForm : public FormOps {
 public:
  struct Message {
    std::string text;
    MessageIcon icon;
  };

  // The window's initial texts, Option1 selected; ProgramDir() answers `program_dir`.
  explicit CliForm(std::string program_dir);

  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override { return selected_ == option; }
  void SetEnabled(Button, bool) override {}
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override { return program_dir_; }

  // What the command line sets up before an action, as the user would type or click.
  void Select(OptionButton option) { selected_ = option; }

  // The messages shown so far, in order.
  const std::vector<Message>& messages() const { return messages_; }
  // The text of the first warning, or empty text when none was shown.
  std::string FirstWarning() const;

 private:
  std::string program_dir_;
  std::array<std::string, 9> texts_;
  OptionButton selected_ = OptionButton::Option1;
  std::vector<Message> messages_;
};

}  // namespace pointtool
