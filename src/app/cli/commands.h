// The commands, each given the arguments after its name: each returns the exit status, having
// written its results to io.out and its warnings to io.err.
#pragma once

#include <string_view>
#include <vector>

#include "app/cli/command_line.h"

namespace pointtool {

using Args = std::vector<std::string_view>;

// nearest [OPTIONS] P [FILE] and nearest --batch [OPTIONS] QUERIES [FILE]: the window's answer
// where the options ask for no more (--strict aside), the join otherwise.
int NearestCommand(const Args& args, CommandLineIo& io);
int NearestBatchCommand(const Args& args, CommandLineIo& io);
int PointsCommand(const Args& args, CommandLineIo& io);        // points [-n N] [--box B] [-o FILE]
int FootCommand(const Args& args, CommandLineIo& io);          // foot P SEGMENT
// "known" [--spread 0.1|1] [-n K] and "segment" [-n K]: K clicks from a fresh start.
int DrawCommand(std::string_view command, const Args& args, CommandLineIo& io);

}  // namespace pointtool
