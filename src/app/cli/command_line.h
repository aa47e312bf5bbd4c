// The command line: every action of the window run without it, for scripts and machines without
// a display. Each command calls its action's value interface and shows the action's own texts
// and warnings, so its rules and its messages are the window's; its defaults are the actions'
// own, which the window's boxes start with too.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "platform/error.h"

namespace pointtool {

struct CommandLineIo {
  std::istream& in;   // read by "-" in place of a file
  std::ostream& out;  // the results, UTF-8, one a line ending in LF
  std::ostream& err;  // the warnings and the usage
  // The folder of temp.txt and latlon.txt, without a trailing separator, asked for only by a
  // command that uses one of them without being given its path. Empty when no folder can be
  // had; the reason has then been written to `err`.
  std::function<std::string()> program_dir;
  // Where long work draws its progress line when that is a terminal (standard error); -1 for
  // nowhere. Nothing is drawn on anything but a terminal.
  int progress_fd = -1;
  // Why reading `in` or writing `out` failed, as the system says it ("No space left on
  // device"), for streams that can tell (FdInputBuffer's, FdOutputBuffer's); unset for streams
  // whose failed state is all there is to know. EINTR says a stop signal ended the wait.
  std::function<Error()> in_error = {}, out_error = {};
};

// Runs the command of argv[1] with its arguments (argv[0] is the program's name); argc >= 2.
//
// Returns 0 on success; 1 when the action fails, with the window's warning on `err` and nothing
// on `out` (for "points": the file unchanged); 2 for a usage error, with a short usage on `err`;
// 128 + n when signal n, caught by CatchStopSignals(), ended the action (a file being written is
// abandoned and the old one stays). "--help" and "--version" print to `out` and return 0.
// Messages on `err` are at most as long as the window's message box shows them.
//
// Every write to `out` is checked, and flushed before returning: the first that fails ends the
// command with 1 and the reason on `err` (what was written before stays written), or, when it
// failed for a pipe without a reader (EPIPE), ends the process by SIGPIPE as a write into such
// a pipe does by default.
int RunCommandLine(int argc, const char* const* argv, CommandLineIo& io);

}  // namespace pointtool
