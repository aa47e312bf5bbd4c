// A command's --help, made from its row of the command table in the chosen language.
#pragma once

#include <string>

#include "app/cli/command_table.h"

namespace pointtool {

// The usage lines ("usage: pointtool points [-n N] ..."), what the command does, its operands,
// its options with their help in a column, and what follows them; each line ends in LF. A help
// line that names a default takes it from the action that defines it.
std::string CommandHelpText(const CommandDef& command);

// The usage line of each form of `command`, without "usage: ", as "pointtool NAME ...":
// [OPTIONS] for a summarised command, else each option but help and "--" by name.
std::string UsageForm(const CommandDef& command, bool switched);

}  // namespace pointtool
