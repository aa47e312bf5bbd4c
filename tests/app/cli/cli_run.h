// Runs the command line in this process, as the program would with these arguments.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/command_line.h"

namespace pointtool::testing {

struct CliRun {
  int status = -1;
  std::string out, err;
};

// Runs "pointtool ARGS..." with `exe_dir` as the executable's directory and `input` as standard
// input.
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& exe_dir,
                     const std::string& input = "") {
  std::vector<const char*> argv{"pointtool"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  CommandLineIo io{in, out, err, [exe_dir] { return exe_dir; }};
  CliRun run;
  run.status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace pointtool::testing
