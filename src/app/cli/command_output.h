// What every command does at its end: the exit status, the usage error, the warning of a failed
// action, and the check that every result reached standard output.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/cli/command_line.h"

namespace pointtool {

inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// A command ended before its last step: the exit status, the reason already written.
struct Ended {
  int status;
};

// What a step of a command gives: its value, or the Ended that stops the command.
template <typename T>
using Step = std::variant<T, Ended>;

// The exit status after an action: a caught stop signal decides over everything else.
int Finish(int status);

// A usage error of `command` ("nearest", "nearest --batch"; empty for none): one line, the
// program's and the command's names and the problem, then the line that points to the
// command's help; returns kUsage.
int Usage(CommandLineIo& io, std::string_view command, std::string_view problem);

// The action's warning on standard error after the program's name, or silence when it is empty
// (a stop signal ended the action, or the reason has been written already); returns
// Finish(kFailed).
int Failed(CommandLineIo& io, const std::string& warning);

// After a write to standard output failed: silence when a stop signal ended it, the death of a
// write into a pipe without a reader, or else the reason; returns kFailed. The reason is
// `error`, or else what io.out_error says.
int OutputFailed(CommandLineIo& io, const Error& error = {});

// The end of a command that wrote its results: they are all written (0), or it failed.
int Written(CommandLineIo& io);


}  // namespace pointtool
