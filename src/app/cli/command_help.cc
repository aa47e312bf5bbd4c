/*
 * Turns one CommandDef into the text of its help. CommandHelpText puts the lines of UsageForm
 * first, then the about text, the operand rows, the option rows and the epilogue, translating the
 * table's texts with Tr() on the way. Operands and options both become two-column rows through
 * Row, in the order in which the table holds them. Nothing is kept between calls.
 */
#include "app/cli/command_help.h"

#include <string_view>

#include "messages/messages.h"
#include "text/utf8.h"

namespace pointtool {
namespace {

// How many columns `text` takes on a terminal: CJK and full-width characters take two.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    // A rough split by code point: "a中" counts 1 + 2 = 3. The replacement character 0xFFFD counts
    // as one column although it lies above the limit.
    columns += c.code >= 0x1100 && c.code != 0xFFFD ? 2 : 1;
    at += c.bytes;
  }
  return columns;
}

// `text` with every line after the first indented by `indent` columns.
std::string Indented(std::string_view text, std::size_t indent) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

// "NAME" padded to `column`, then the help, its later lines under the first.
std::string Row(std::string_view names, std::string_view help, std::size_t column) {
  std::string row = "  " + std::string(names);
  // Names that reach the column still get one space, so they don't run into the help. With column
  // 23, "  -k K" (6 bytes) gets 17 spaces. Bytes are counted here, not Columns(), which suits the
  // table's ASCII names.
  row.append(row.size() < column ? column - row.size() : 1, ' ');
  return row + Indented(help, column) + "\n";
}

std::string OptionNames(const OptionDef& option) {
  std::string names(option.short_name);
  if (!option.short_name.empty() && !option.long_name.empty()) names += ", ";
  names += option.long_name;
  if (!option.value.empty()) names += " " + std::string(option.value);
  return names;
}

bool InForm(OperandUse use, bool switched) {
  return use == OperandUse::kBoth || (use == OperandUse::kSwitched) == switched;
}

std::string OptionsSection(const CommandDef& command) {
  std::string section, names;
  for (const OptionDef& option : command.options) {
    names += (names.empty() ? "" : ", ") + OptionNames(option);
    // The names wait in `names` until an option with a help text comes: --x has none, so the row
    // reads "--x COL, --y COL". The last option therefore needs a help text, or its names would be
    // dropped.
    if (option.help.empty()) continue;  // shares the next one's row
    const std::string help = option.fill.empty() ? std::string(Tr(option.help))
                                                 : Fill(Tr(option.help), {option.fill});
    section += Row(names, help, static_cast<std::size_t>(command.column));
    names.clear();
  }
  return section;
}

}  // namespace

std::string UsageForm(const CommandDef& command, bool switched) {
  std::string usage = "pointtool " + std::string(command.name);
  if (switched) usage += " " + std::string(command.switch_name);
  bool ends_options = false;
  for (const OptionDef& option : command.options) {
    const std::string_view name = option.short_name.empty() ? option.long_name : option.short_name;
    // Noted before the skip below, so that a summarised command still shows its [--].
    ends_options = ends_options || name == "--";
    if (command.summarised || name == "--" || name == "-h" || name == command.switch_name) {
      continue;
    }
    const std::string named =
        std::string(name) + (option.value.empty() ? "" : " " + std::string(option.value));
    usage += option.required ? " " + named : " [" + named + "]";
  }
  if (command.summarised) usage += " " + std::string(Tr("[OPTIONS]"));
  if (ends_options) usage += " [--]";
  for (const OperandDef& operand : command.operands) {
    if (!InForm(operand.use, switched)) continue;
    usage += operand.optional ? " [" + std::string(operand.name) + "]"
                              : " " + std::string(operand.name);
  }
  return usage;
}

std::string CommandHelpText(const CommandDef& command) {
  const std::string_view lead = Tr("usage: ");
  std::string help = std::string(lead) + UsageForm(command, false) + "\n";
  if (!command.switch_name.empty()) {
    // Padding by columns, not bytes, keeps the second form under the first when the translated
    // lead has wide characters.
    help += std::string(Columns(lead), ' ') + UsageForm(command, true) + "\n";
  }
  // The about text ends in its own LF, so the LF that opens the next part leaves a blank line.
  help += "\n" + std::string(Tr(command.about));
  std::string operands;
  for (const OperandDef& operand : command.operands) {
    if (!operand.help.empty()) operands += Row(operand.name, Tr(operand.help), 13);
  }
  if (!operands.empty()) help += "\n" + operands;
  help += "\n" + std::string(Tr("Options:")) + "\n" + OptionsSection(command);
  if (!command.epilogue.empty()) help += "\n" + std::string(Tr(command.epilogue));
  return help;
}

}  // namespace pointtool
