// A point list named on the command line: a path, or "-" for standard input, which is copied
// into an unnamed file of the temporary folder so that it can be read like any point list (a
// pipe is no regular file).
#pragma once

#include <optional>
#include <string>

#include "app/cli/command_line.h"

namespace pointtool {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Sets the file up; returns the warning when standard input cannot be copied (empty when a
  // stop signal ended the copy).
  std::optional<std::string> Open(const std::string& arg, CommandLineIo& io);
  const std::string& path() const { return path_; }
  const std::string& shown() const { return shown_; }

 private:
  int fd_ = -1;
  std::string path_, shown_;
};

}  // namespace pointtool
