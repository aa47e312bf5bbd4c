#include "app/cli/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/command_help.h"
#include "app/cli/command_output.h"
#include "app/cli/command_table.h"
#include "app/cli/commands.h"
#include "app/cli/usage_text.h"
#include "messages/messages.h"
#include "platform/env.h"
#include "randpoints/point_defaults.h"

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

// What a file's type makes it, for the window that cannot take it as its point list.
std::string_view NotAPointList(mode_t mode) {
  return S_ISDIR(mode) ? Tr("它是文件夹，不是点的列表文件。") : Tr("它不是普通文件。");
}

// The first argument, neither a command nor an option, when it may be a path: alone, something
// that exists but is no regular file (a folder, a FIFO, a device: the program opens the window
// with a regular file only) fails as the window that cannot be opened with it; else a path is
// not a command. Looked at without being opened for reading, which a FIFO would wait at.
int NotACommand(std::string_view command, bool alone, CommandLineIo& io) {
  const std::string path(command);
  Env& env = DefaultEnv();
  int fd = -1;
  Error error = env.Open(AT_FDCWD, path, O_PATH | O_CLOEXEC, 0, fd);
  struct stat info {};
  if (!error) {
    error = env.Stat(fd, info);
    (void)env.Close(fd);
  }
  // Nothing by that name, nor could there be.
  const bool missing = error.system() == std::errc::no_such_file_or_directory ||
                       error.system() == std::errc::not_a_directory ||
                       error.system() == std::errc::filename_too_long;
  if (alone && !missing && (error || !S_ISREG(info.st_mode))) {
    const std::string why = error ? error.reason() : std::string(NotAPointList(info.st_mode));
    return Failed(io, Fill(Tr("无法用“%1”打开窗口：%2"), {path, why}));
  }
  if (!error) {
    return Usage(io, "", Fill(S_ISDIR(info.st_mode) ? Tr("%1 is a folder, not a command")
                                                    : Tr("%1 is a file, not a command"),
                              {command}));
  }
  if (command.find_first_of("/.") != std::string_view::npos) {
    return Usage(io, "", Fill(Tr("%1 is not a command, and no file has that name"), {command}));
  }
  return Usage(io, "", Fill(Tr("unknown command %1"), {command}));
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, CommandLineIo& io) {
  const std::string_view command = argv[1];
  Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << Tr(kUsageText) << "\n"
           << Fill(Tr(kHelpText), {kDefaultPointCount, kDefaultPointBox});
    return Written(io);
  }
  if (command == "--version" || command == "-V") {
    io.out << "pointtool " << POINTTOOL_VERSION << "\n";
    return Written(io);
  }
  const CommandDef* def = FindCommandDef(command);
  // The map is drawn, and its arguments read, by the window module.
  if (def == nullptr || def->help_elsewhere) {
    if (IsOption(command)) return Usage(io, "", Fill(Tr("unknown option %1"), {command}));
    return NotACommand(command, args.empty(), io);
  }
  if (AsksForHelp(args)) {
    io.out << CommandHelpText(*def);
    return Written(io);
  }
  if (command == "nearest") {
    // --batch among the options, before any "--", makes it the batch.
    const auto options_end = std::find(args.begin(), args.end(), "--");
    const auto batch = std::find(args.begin(), options_end, "--batch");
    if (batch != options_end) {
      args.erase(batch);
      return NearestBatchCommand(args, io);
    }
    return NearestCommand(args, io);
  }
  if (command == "points") return PointsCommand(args, io);
  if (command == "foot") return FootCommand(args, io);
  return DrawCommand(command, args, io);
}

}  // namespace pointtool
