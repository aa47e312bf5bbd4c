// Every command of the command line, each option and operand defined once, with its help: the
// one place that says what the program takes. Each command's --help, the bash completion and
// the manual's synopsis are made from it (command_help.h, command_docs.h), so none of them can
// name an option that the others lack.
//
// The texts are as written, English; help and value names go through Tr() where they are
// shown, so every help text here is marked with N_() for the catalogue.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pointtool {

// What an option's value or an operand is, for completion: what can be offered.
enum class ValueKind : std::uint8_t {
  kNone,    // an option without a value
  kText,    // a number, a column's name: nothing to offer
  kFile,    // a file name
  kFolder,  // a folder's name
  kWords,   // one of the blank-separated `words`
};

struct OptionDef {
  constexpr OptionDef(std::string_view short_name_, std::string_view long_name_,
                      std::string_view value_, ValueKind kind_, std::string_view words_,
                      std::string_view help_, std::string_view fill_ = {},
                      bool required_ = false)
      : short_name(short_name_), long_name(long_name_), value(value_), kind(kind_),
        words(words_), help(help_), fill(fill_), required(required_) {}

  std::string_view short_name;  // "-k"; empty for none
  std::string_view long_name;   // "--max-distance"; empty for none
  std::string_view value;       // its value's name, "M"; empty for a switch
  ValueKind kind;
  std::string_view words;  // kWords: what it takes, "plane geodesic"
  // Its help line; lines after the first are indented to the help's column. Empty: the option
  // shares the row of the next ("--x COL, --y COL").
  std::string_view help;
  std::string_view fill;  // %1 of the help: the default, where the action defines it
  bool required;  // the command cannot run without it (map's -o)
};

// Which form of the command takes an operand: a command with a switch that changes its
// operands (nearest's --batch) has two forms.
enum class OperandUse : std::uint8_t { kBoth, kPlain, kSwitched };

struct OperandDef {
  std::string_view name;  // "QUERIES"
  ValueKind kind;         // kFile or kText
  bool optional;
  OperandUse use;
  std::string_view help;  // empty: not described apart
};

struct CommandDef {
  constexpr CommandDef(std::string_view name_, std::string_view about_, bool summarised_,
                       std::span<const OperandDef> operands_,
                       std::span<const OptionDef> options_, std::string_view epilogue_,
                       int column_, std::string_view switch_name_ = {},
                       bool help_elsewhere_ = false)
      : name(name_), about(about_), summarised(summarised_), operands(operands_),
        options(options_), epilogue(epilogue_), column(column_), switch_name(switch_name_),
        help_elsewhere(help_elsewhere_) {}

  std::string_view name;  // empty for the program itself, before any command
  std::string_view about;  // what the command does, after its usage lines
  bool summarised;  // its usage says [OPTIONS] in place of naming each option
  std::span<const OperandDef> operands;
  std::span<const OptionDef> options;
  std::string_view epilogue;  // after the options; empty for none
  int column;                 // where the help of an option starts
  std::string_view switch_name;  // the option that makes the second form ("--batch")
  // Whether the command's help is drawn elsewhere (the map, by the window module).
  bool help_elsewhere;
};

// The program's own options, before any command: --help, --version, --dir.
const CommandDef& ProgramDef();

// The commands, in the order the help names them.
std::span<const CommandDef> CommandDefs();

// The command called `name`, or nullptr.
const CommandDef* FindCommandDef(std::string_view name);

// The option of `command` called `name` (short or long), or nullptr.
const OptionDef* FindOption(const CommandDef& command, std::string_view name);

}  // namespace pointtool
