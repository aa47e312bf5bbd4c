#include "app/cli/command_line.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/command_output.h"
#include "app/cli/commands.h"
#include "app/cli/usage_text.h"

namespace pointtool {

int RunCommandLine(int argc, const char* const* argv, CommandLineIo& io) {
  const std::string_view command = argv[1];
  std::vector<std::string_view> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << kUsageText << "\n" << kHelpText;
    return Written(io);
  }
  if (command == "--version") {
    io.out << "pointtool " << POINTTOOL_VERSION << "\n";
    return Written(io);
  }
  if (command == "nearest") {
    if (!args.empty() && args[0] == "--batch") {
      args.erase(args.begin());
      if (!args.empty() && args[0] == "--") args.erase(args.begin());
      return NearestBatchCommand(args, io);
    }
    if (!args.empty() && args[0] == "--") args.erase(args.begin());
    return NearestCommand(args, io);
  }
  if (command == "points") return PointsCommand(args, io);
  if (command == "foot") {
    if (!args.empty() && args[0] == "--") args.erase(args.begin());
    return FootCommand(args, io);
  }
  if (command == "known" || command == "segment") return DrawCommand(command, args, io);
  return Usage(io, "unknown command " + std::string(command));
}

}  // namespace pointtool
