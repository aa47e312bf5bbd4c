/*
 * Picks the command from argv[1], hands the remaining arguments to its function and returns that
 * function's exit status. Program-wide help and version are answered first; then a non-empty help
 * text is what makes a name a command. A command's own help is printed before its other arguments
 * are examined.
 */
#include "app/cli/command_line.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/command_output.h"
#include "app/cli/commands.h"
#include "app/cli/usage_text.h"
#include "messages/messages.h"

namespace pointtool {
namespace {

// Whether the command's arguments ask for its help: "--help" or "-h" before any "--".
bool AsksForHelp(const Args& args) {
  for (const std::string_view arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, CommandLineIo& io) {
  const std::string_view command = argv[1];
  // With argc at 2 this is empty; a smaller argc would start the range past its end.
  Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << Tr(kUsageText) << "\n" << Tr(kHelpText);
    return Written(io);
  }
  if (command == "--version" || command == "-V") {
    io.out << "pointtool " << POINTTOOL_VERSION << "\n";
    return Written(io);
  }
  const std::string_view help = CommandHelp(command);
  if (help.empty()) {
    if (IsOption(command)) return Usage(io, "", Fill(Tr("unknown option %1"), {command}));
    return Usage(io, "", Fill(Tr("unknown command %1"), {command}));
  }
  if (AsksForHelp(args)) {
    io.out << Tr(help);
    return Written(io);
  }
  if (command == "nearest") {
    // --batch among the options, before any "--", makes it the batch.
    const auto options_end = std::find(args.begin(), args.end(), "--");
    const auto batch = std::find(args.begin(), options_end, "--batch");
    if (batch != options_end) {
      // Just this one is removed; a second "--batch" stays among the arguments.
      args.erase(batch);
      return NearestBatchCommand(args, io);
    }
    return NearestCommand(args, io);
  }
  if (command == "points") return PointsCommand(args, io);
  if (command == "foot") return FootCommand(args, io);
  // Every other name with a help text ends here, and DrawCommand draws segments for any name but
  // "known", so a new command needs its own branch above.
  return DrawCommand(command, args, io);
}

}  // namespace pointtool
