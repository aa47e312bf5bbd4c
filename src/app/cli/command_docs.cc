/*
 * Turns the tables behind ProgramDef and CommandDefs into a bash completion script, the synopsis
 * of a manual page and a plain list of option names. The script is four fixed pieces of bash with
 * three generated runs of case branches between them, so a piece and the branches that follow it
 * must fit together. When it runs, its loop first works out the command, its switch and the
 * operand count, then offers an option's values, then options, command names or files. The manual
 * text is built line by line as roff macros, and WithManSynopsis puts it into a page.
 */
#include "app/cli/command_docs.h"

#include <set>
#include <vector>

#include "app/cli/command_help.h"
#include "app/cli/command_table.h"

namespace pointtool {
namespace {

// The names of an option, short first.
std::vector<std::string_view> Names(const OptionDef& option) {
  std::vector<std::string_view> names;
  if (!option.short_name.empty()) names.push_back(option.short_name);
  if (!option.long_name.empty()) names.push_back(option.long_name);
  return names;
}

// The separator is added only once `joined` holds something, so {"a", "b"} with " | " gives "a |
// b" and an empty list gives empty text.
std::string Joined(const std::vector<std::string_view>& words, std::string_view between) {
  std::string joined;
  for (const std::string_view word : words) {
    joined += (joined.empty() ? "" : std::string(between)) + std::string(word);
  }
  return joined;
}

// All commands, the program's own options first.
std::vector<const CommandDef*> Everything() {
  // The pointers refer to the tables' own entries, so those must outlive the result. The order
  // matters to ValueCases, where the first matching branch wins.
  std::vector<const CommandDef*> all{&ProgramDef()};
  for (const CommandDef& command : CommandDefs()) all.push_back(&command);
  return all;
}

// The case patterns of every option with a value, and of every switch that makes a second form.
std::string WordCases() {
  // Sets, so that a name shared by several commands stands once in the pattern, in sorted order.
  std::set<std::string_view> valued, switches;
  for (const CommandDef* command : Everything()) {
    for (const OptionDef& option : command->options) {
      for (const std::string_view name : Names(option)) {
        if (!option.value.empty()) valued.insert(name);
      }
    }
    if (!command->switch_name.empty()) switches.insert(command->switch_name);
  }
  // These branches must come before the general one for words starting with "-" in kMiddle, as
  // bash runs the first match. For "--opt" "=" "value" the first step moves i onto "=", the second
  // onto the value, and the loop's own i++ passes it; otherwise the value would count as the
  // command or an operand. The tests against COMP_CWORD stop i short of the word being completed.
  std::string cases = "      " + Joined({valued.begin(), valued.end()}, " | ") + ")\n" +
                      "        # An option with its value: skip the value (and the \"=\" that "
                      "may stand before it).\n"
                      "        ((i + 1 < COMP_CWORD)) && ((i++))\n"
                      "        [[ ${COMP_WORDS[i]} == = ]] && ((i + 1 < COMP_CWORD)) && ((i++))\n"
                      "        ;;\n";
  if (!switches.empty()) {
    cases += "      " + Joined({switches.begin(), switches.end()}, " | ") + ") switched=1 ;;\n";
  }
  return cases;
}

// What the value of each option is completed with, by command and option.
std::string ValueCases() {
  std::string cases;
  for (const CommandDef* command : Everything()) {
    for (const OptionDef& option : command->options) {
      if (option.value.empty()) continue;
      std::string patterned;
      for (const std::string_view name : Names(option)) {
        // Matched against "$command,$prev": a command "find" with -f and --format gives "find,-f |
        // find,--format". The program's own options get "*" for the command, so they match before
        // and after one is typed.
        patterned += (patterned.empty() ? "" : " | ") +
                     (command->name.empty() ? std::string("*") : std::string(command->name)) +
                     "," + std::string(name);
      }
      cases += "    " + patterned + ")\n";
      // Folders and files are answered at once and return. Words only set `values`, which the
      // start of kOptions turns into replies; they land inside double quotes in bash and are split
      // at blanks there.
      switch (option.kind) {
        case ValueKind::kFolder:
          cases += "      _pointtool_files -d\n      return 0\n";
          break;
        case ValueKind::kFile:
          cases += "      _pointtool_files -f\n      return 0\n";
          break;
        case ValueKind::kWords:
          cases += "      values=\"" + std::string(option.words) + "\"\n";
          break;
        default:
          cases += "      return 0  # a number or a column's name: nothing to offer\n";
      }
      cases += "      ;;\n";
    }
  }
  return cases;
}

// Each command's options, the switches that are given once, and the kinds of its operands.
std::string CommandCases() {
  std::string cases;
  std::vector<std::string_view> names;
  for (const CommandDef& command : CommandDefs()) names.push_back(command.name);
  std::vector<std::string_view> program;
  for (const OptionDef& option : ProgramDef().options) {
    for (const std::string_view name : Names(option)) program.push_back(name);
  }
  // The branch for when no command is typed yet: a word starting with "-" is offered the program's
  // options, anything else the command names.
  cases += "    \"\")\n      options=\"" + Joined(program, " ") + "\"\n" +
           "      [[ $cur != -* ]] && options=\"" + Joined(names, " ") + "\"\n      ;;\n";
  for (const CommandDef& command : CommandDefs()) {
    std::vector<std::string_view> options, once, plain, switched;
    for (const OptionDef& option : command.options) {
      for (const std::string_view name : Names(option)) {
        options.push_back(name);
        // Only options without a value can be dropped after their first use; the tail compares
        // them with the words already given.
        if (option.value.empty() && name != "--" && name != "-h" && name != "--help") {
          once.push_back(name);
        }
      }
    }
    for (const OperandDef& operand : command.operands) {
      const std::string_view kind = operand.kind == ValueKind::kFile ? "file" : "text";
      // The two tests each exclude one use, so a kBoth operand enters both lists. Position counts:
      // the script picks the kind by the number of operands before the word.
      if (operand.use != OperandUse::kSwitched) plain.push_back(kind);
      if (operand.use != OperandUse::kPlain) switched.push_back(kind);
    }
    cases += "    " + std::string(command.name) + ")\n      options=\"" + Joined(options, " ") +
             "\" once=\"" + Joined(once, " ") + "\" kinds=(" + Joined(plain, " ") + ")\n";
    if (!command.switch_name.empty()) {
      cases += "      [[ -n $switched ]] && kinds=(" + Joined(switched, " ") + ")\n";
    }
    cases += "      ;;\n";
  }
  return cases;
}

// Ends inside an open `case $word in`, which WordCases continues and kMiddle closes. `given`
// starts with a blank and gets one after each word, so the tail can look for " -k " without
// matching part of a longer word.
constexpr std::string_view kHead = R"(# bash completion for pointtool: its commands, each command's options and their values, and
# file names where a command takes a file. Made from the program's table of commands at build
# time. Needs nothing but bash itself (not the helpers of the bash-completion package), so that
# it also works sourced by hand.

_pointtool_files() {  # -f files, -d folders
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
}

_pointtool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local prefix=  # what stays before the value completed: "--metric=" in "--metric=geo"
  COMPREPLY=()

  # "--opt=value": bash splits it at "=" into "--opt" "=" "value" (the usual COMP_WORDBREAKS)
  # or leaves it one word.
  if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == -*=* ]]; then
    prev=${cur%%=*}
    prefix=$prev=
    cur=${cur#*=}
  elif [[ $cur == = ]]; then
    cur=
  fi

  # The command, whether its switch chose its second form, the words given and how many
  # operands come before the word.
  local i word command= switched= operands=0 dashes= given=" "
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $dashes ]]; then
      ((operands++))
      continue
    fi
    given+="$word "
    case $word in
)";

// A "--" ends the options only after a command; from then on each word counts as an operand. The
// pattern -[!0-9.]* lets "-5" and "-.5" through to the last branch as values.
constexpr std::string_view kMiddle = R"(      --) [[ -n $command ]] && dashes=1 ;;
      = | -[!0-9.]*) ;;
      *)  # a negative number too: P
        if [[ -z $command ]]; then
          command=$word
        else
          ((operands++))
        fi
        ;;
    esac
  done

  local values=
  case $command,$prev in
)";

// -P puts back what was cut off the word: for "--metric=ge", compgen matches "ge" and replies with
// "--metric=geo".
constexpr std::string_view kOptions = R"(  esac
  if [[ -n $values ]]; then
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$values" -- "$cur")
    return 0
  fi

  local options= once= option list=
  local -a kinds=()
  case $command in
)";

// An operand past the end of `kinds` reads as empty text, so no files are offered for it.
constexpr std::string_view kTail = R"(  esac
  for option in $options; do  # a switch is given once
    [[ " $once " == *" $option "* && $given == *" $option "* ]] || list+=" $option"
  done
  if [[ $cur == -* && -z $dashes ]] || [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$list" -- "$cur")
    return 0
  fi
  [[ ${kinds[operands]-} == file ]] && _pointtool_files -f
  return 0
}
complete -F _pointtool pointtool
)";

// `text` for roff, a hyphen as the minus that a command line takes.
std::string Roff(std::string_view text) {
  std::string escaped;
  for (const char c : text) escaped += c == '-' ? "\\-" : std::string(1, c);
  return escaped;
}

// An option as the synopsis names it, its names bold ("[-f | --format FMT]").
std::string SynopsisOption(const OptionDef& option) {
  std::string names;
  for (const std::string_view name : Names(option)) {
    // The man macros join their arguments without blanks, so the quoted " | " carries its own.
    // With .RB the fonts alternate: "[" roman, the first name bold, " | " roman, the second name
    // bold.
    names += (names.empty() ? "" : " \" | \" ") + Roff(name);
  }
  if (option.value.empty()) return (option.required ? ".B " : ".RB [ ") + names +
                                    (option.required ? "\n" : " ]\n");
  return (option.required ? ".B " : ".RB [ ") + names + "\n.IR " + std::string(option.value) +
         (option.required ? "\n" : " ]\n");
}

// One synopsis line in roff: "pointtool [--dir DIR] NAME", each option but help, the operands.
std::string SynopsisLine(const CommandDef& command, bool switched) {
  std::string line = ".B pointtool\n.RB [ \\-\\-dir\n.IR DIR ]\n.B " + std::string(command.name);
  if (switched) line += " " + Roff(command.switch_name);
  line += "\n";
  for (const OptionDef& option : command.options) {
    if (option.long_name == "--help") continue;
    // The first form is the one without the switch and the second already has it after the
    // command's name, so listing it here would be wrong in both. The comparison is with the long
    // name, so `switch_name` must be one.
    if (!command.switch_name.empty() && option.long_name == command.switch_name) continue;
    line += SynopsisOption(option);
  }
  for (const OperandDef& operand : command.operands) {
    // With `switched` false this keeps kPlain and kBoth, with true kSwitched and kBoth.
    if (operand.use == OperandUse::kBoth || (operand.use == OperandUse::kSwitched) == switched) {
      line += operand.optional ? ".RI [ " + std::string(operand.name) + " ]\n"
                               : ".I " + std::string(operand.name) + "\n";
    }
  }
  return line + ".br\n";
}

}  // namespace

std::string BashCompletion() {
  // This order is fixed: each generated part fills the case statement left open by the text before
  // it, and the next text closes it with esac.
  return std::string(kHead) + WordCases() + std::string(kMiddle) + ValueCases() +
         std::string(kOptions) + CommandCases() + std::string(kTail);
}

std::string ManSynopsis() {
  std::string synopsis = ".SH SYNOPSIS\n.B pointtool\n.RB [ \\-\\-dir\n.IR DIR ]\n"
                         ".RB [ \\-\\- ]\n.RI [ FILE ]\n.br\n";
  for (const CommandDef& command : CommandDefs()) {
    synopsis += SynopsisLine(command, false);
    if (!command.switch_name.empty()) synopsis += SynopsisLine(command, true);
  }
  return synopsis +
         ".B pointtool\n.I COMMAND\n.BR \\-\\-help \" | \" \\-h\n.br\n"
         ".B pointtool\n.BR \\-\\-help \" | \" \\-V \" | \" \\-\\-version\n";
}

std::string OptionList() {
  std::string list;
  for (const CommandDef* command : Everything()) {
    for (const OptionDef& option : command->options) {
      for (const std::string_view name : Names(option)) {
        // An option with two names gives two lines, and "-" stands for the program itself, as in
        // "- --dir".
        list += (command->name.empty() ? "-" : std::string(command->name)) + " " +
                std::string(name) + "\n";
      }
    }
  }
  return list;
}

std::string WithManSynopsis(std::string_view page) {
  // The mark is a roff comment line. Its newline is replaced along with it, and ManSynopsis ends
  // with one, so the text after it still starts on a line of its own.
  constexpr std::string_view kMark = ".\\\" SYNOPSIS\n";
  const std::size_t at = page.find(kMark);
  // A page without the mark comes back unchanged, with no error; only the first mark is replaced.
  if (at == std::string_view::npos) return std::string(page);
  return std::string(page.substr(0, at)) + ManSynopsis() +
         std::string(page.substr(at + kMark.size()));
}

}  // namespace pointtool
