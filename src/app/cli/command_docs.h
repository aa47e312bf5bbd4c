// What the build makes from the command table besides the help: the bash completion and the
// manual page's synopsis.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

// A bash script that completes pointtool's commands, each command's options and their values,
// and file names where a command takes a file; it needs nothing but bash itself (not the
// helpers of the bash-completion package), so that it also works sourced by hand.
std::string BashCompletion();

// The manual page's SYNOPSIS section, in roff: the window's line, a line for each form of each
// command naming every option, and the lines of the help and the version.
std::string ManSynopsis();

// `page` with its line ".\" SYNOPSIS" replaced by ManSynopsis().
std::string WithManSynopsis(std::string_view page);

// Every option of every command, "COMMAND OPTION" a line, short and long names apart; the
// program's own options under the command "-".
std::string OptionList();

}  // namespace pointtool
