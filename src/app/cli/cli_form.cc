/*
 * Stands in for the window's form: box texts live in a table indexed by TextBox, and messages
 * gather in the order shown, for FirstWarning to search.
 */
#include "app/cli/cli_form.h"

#include <utility>

#include "form/controls.h"

namespace pointtool {

CliForm::CliForm(std::string program_dir) : program_dir_(std::move(program_dir)) {
  // FindControl's result is used unchecked, so each of the nine names must be a known control.
  for (int i = 0; i < 9; ++i) {
    texts_[static_cast<std::size_t>(i)] =
        std::string(FindControl(NameOf(static_cast<TextBox>(i)))->text);
  }
}

std::string CliForm::Text(TextBox box) const { return texts_[static_cast<std::size_t>(box)]; }

void CliForm::SetText(TextBox box, std::string_view text) {
  texts_[static_cast<std::size_t>(box)] = std::string(text);
}

void CliForm::ShowMessage(std::string_view text, MessageIcon icon) {
  messages_.push_back({std::string(text), icon});
}

std::string CliForm::FirstWarning() const {
  for (const Message& message : messages_) {
    if (message.icon == MessageIcon::Warning) return message.text;
  }
  return {};
}

}  // namespace pointtool
