// A point list named on the command line: a path, or "-" for standard input, which is copied
// into an unnamed file of the temporary folder so that it can be read like any point list (a
// pipe is no regular file).
#pragma once

#include <optional>
#include <string>

#include "app/cli/command_line.h"
#include "platform/env.h"
#include "platform/unique_fd.h"

namespace pointtool {

class InputFile {
 public:
  InputFile() = default;  // the copy of standard input, if any, goes with it
  // Sets the file up; returns the warning when standard input cannot be copied (empty when a
  // stop signal ended the copy). The copy is made through `env`.
  std::optional<std::string> Open(const std::string& arg, CommandLineIo& io,
                                  Env& env = DefaultEnv());
  const std::string& path() const { return path_; }
  const std::string& shown() const { return shown_; }

 private:
  UniqueFd copy_;
  std::string path_, shown_;
};

}  // namespace pointtool
