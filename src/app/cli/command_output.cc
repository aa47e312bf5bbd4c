#include "app/cli/command_output.h"

#include <ostream>
#include <system_error>

#include "app/cli/fd_stream.h"
#include "app/cli/shown_text.h"
#include "messages/messages.h"
#include "platform/error.h"
#include "platform/stop_signals.h"

namespace pointtool {

int Finish(int status) {
  if (const int signal = StopSignal()) return ExitStatusForSignal(signal);
  return status;
}

int Usage(CommandLineIo& io, std::string_view command, std::string_view problem) {
  const std::string named = command.empty() ? "" : std::string(command) + ": ";
  // "nearest --batch" has the help of "nearest".
  const std::string help =
      command.empty() ? "" : std::string(command.substr(0, command.find(' '))) + " ";
  io.err << ShownMessage("pointtool: " + named + std::string(problem)) << "\n"
         << Fill(Tr("Try 'pointtool %1--help'."), {help}) << "\n";
  return kUsage;
}

int Failed(CommandLineIo& io, const std::string& warning) {
  if (!warning.empty()) io.err << ShownMessage("pointtool: " + warning) << "\n";
  return Finish(kFailed);
}

// After a write to standard output failed: silence when a stop signal ended it, the death of a
// write into a pipe without a reader, or else the reason, worded as every failed action is (in
// Chinese, with the system's reason) after the program's name, as the command line's own
// messages are.
int OutputFailed(CommandLineIo& io, const Error& given) {
  if (StopSignal() != 0) return Finish(kFailed);
  const Error error = given ? given : io.out_error ? io.out_error() : Error{};
  if (error.system() == std::errc::broken_pipe) EndBySigpipe();
  io.err << "pointtool: "
         << (error ? Fill(Tr("无法写入标准输出：%1"), {error.reason()})
                  : std::string(Tr("无法写入标准输出。")))
         << "\n";
  return kFailed;
}

int Written(CommandLineIo& io) {
  if (!io.out.flush()) return OutputFailed(io);
  return Finish(0);
}

}  // namespace pointtool
