// The window operations through which the actions reach Form1. The Qt window implements them
// for real; tests implement them in memory. Nothing here depends on a toolkit.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

enum class TextBox { Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9 };
enum class Button { Command1, Command2, Command3, Command4, Command5, Command6 };
enum class OptionButton { Option1, Option2 };
enum class MessageIcon { None, Warning };

class FormOps {
 public:
  virtual ~FormOps() = default;

  // The whole current text of `box`, in UTF-8. Line ends inside a multi-line box read as CR LF.
  virtual std::string Text(TextBox box) const = 0;

  // Replaces the whole text of `box`; a later Text() returns it. The text is shown as plain text.
  virtual void SetText(TextBox box, std::string_view text) = 0;

  // Whether `option` is selected.
  virtual bool IsSelected(OptionButton option) const = 0;

  // Enables or disables `button`.
  virtual void SetEnabled(Button button, bool enabled) = 0;

  // Shows `text` as plain text in a modal message box with a single OK button and returns when
  // the user has dismissed it. The window takes no input meanwhile. "OK" reports use no icon,
  // failures the warning icon.
  virtual void ShowMessage(std::string_view text, MessageIcon icon) = 0;

  // The folder that holds temp.txt and latlon.txt, without a trailing separator: the one that
  // holds the program's executable, or the one the data folder rule picks for an installed copy
  // or names with --dir (platform/data_dir.h).
  virtual std::string ProgramDir() const = 0;
};

}  // namespace pointtool
