// A point list named on the command line: a path, or "-" for standard input, which is copied
// into an unnamed file of the temporary folder so that it can be read like any point list (a
// pipe is no regular file).
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "platform/env.h"
#include "platform/unique_fd.h"

namespace pointtool {

class InputFile {
 public:
  InputFile() = default;  // the copy of standard input, if any, goes with it
  // Sets the file up. For "-" copies standard input, through `env`; fails when no copy can be
  // made (kCannotCreate naming the temporary folder), written (kCannotWrite naming it) or read
  // (kCannotRead), or with kCancelled once a stop signal ended the copy.
  Error Open(const std::string& arg, CommandLineIo& io, Env& env);
  const std::string& path() const { return path_; }
  const std::string& shown() const { return shown_; }

 private:
  UniqueFd copy_;
  std::string path_, shown_;
};

// The warning for a failure of Open, empty for kCancelled.
std::string InputWarning(const Error& error);

}  // namespace pointtool
