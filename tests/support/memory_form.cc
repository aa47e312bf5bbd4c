/*
 * Holds the window's state in arrays indexed by enum value, next to a log of events. SetText and
 * SetEnabled change the state and then log the change, while the two hooks let a test step in
 * partway through a call.
 */
#include "support/memory_form.h"

#include "form/controls.h"

namespace pointtool::testing {

MemoryForm::MemoryForm(std::string program_dir) : program_dir_(std::move(program_dir)) {
  // Each TextBox value from 0 to 8 must name an entry of the control table, since the lookup's
  // result is dereferenced unchecked.
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    texts_[i] = std::string(FindControl(NameOf(static_cast<TextBox>(i)))->text);
  }
  enabled_.fill(true);
  enabled_[Index(Button::Command1)] = false;
}

std::string MemoryForm::Text(TextBox box) const {
  ++reads_[Index(box)];
  // Runs before the text is fetched, so a text the hook changes with Type is the one returned.
  if (while_reading) while_reading(box);
  return texts_[Index(box)];
}

void MemoryForm::SetText(TextBox box, std::string_view text) {
  texts_[Index(box)] = std::string(text);
  events_.push_back({Event::Kind::SetText, box, {}, false, std::string(text), {}});
}

void MemoryForm::SetEnabled(Button button, bool enabled) {
  enabled_[Index(button)] = enabled;
  events_.push_back({Event::Kind::SetEnabled, {}, button, enabled, {}, {}});
}

void MemoryForm::ShowMessage(std::string_view text, MessageIcon icon) {
  // Logged before the hook runs, so Messages() called from the hook already includes this box.
  events_.push_back({Event::Kind::Message, {}, {}, false, std::string(text), icon});
  if (while_message_shown) while_message_shown(*this);
}

void MemoryForm::ClearEvents() {
  events_.clear();
  reads_.fill(0);
}

std::vector<std::string> MemoryForm::Messages() const {
  std::vector<std::string> messages;
  for (const Event& event : events_) {
    if (event.kind == Event::Kind::Message) messages.push_back(event.text);
  }
  return messages;
}

}  // namespace pointtool::testing
