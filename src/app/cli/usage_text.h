// The command line's short usage and the longer help that --help adds to it, as written: Tr()
// gives them in the chosen language. Each command's own help is made from the command table.
#pragma once

#include <string_view>

#include "messages/messages.h"

namespace pointtool {

// Shown without placeholders to fill, unlike the help below. The names and operand orders repeat
// what the commands parse in their own code, so the two change together: points reads its box as
// both X bounds and then both Y bounds, and "--box 100,110,20,30" spans X 100 to 110 and Y 20 to
// 30.
inline constexpr std::string_view kUsageText =
    N_("usage: pointtool                      open the window\n"
    "       pointtool nearest [OPTIONS] P [FILE]\n"
    "                                      the record of FILE nearest to the point P\n"
    "       pointtool nearest --batch [OPTIONS] QUERIES [FILE]\n"
    "                                      the nearest record for every point of QUERIES\n"
    "       pointtool points [-n N] [--box X1,X2,Y1,Y2] [-o FILE]\n"
    "                                      write N random points in the box to FILE\n"
    "       pointtool foot P SEGMENT       the perpendicular foot from P to SEGMENT\n"
    "       pointtool known [--spread 0.1|1] [-n K]\n"
    "                                      K known points, as the first K clicks draw them\n"
    "       pointtool segment [-n K]       K segments, as the first K clicks draw them\n"
    "       pointtool map [--point P] [--segment SEGMENT] [--box X1,X2,Y1,Y2] [FILE] -o OUT\n"
    "                     [--size WxH]     a map of them as PNG, SVG or PDF\n"
    "       pointtool CMD --help           the usage and options of the command CMD\n"
    "       pointtool --help | -V | --version\n");

// Needs two values filled in before it is shown: %1 is the default count of points and %2 the
// default box. The file name latlon.txt is also spelled out in the points command, so a change
// there must be made here too. By the scale given, half a degree is 55659.9669 m. For the exit
// status, Ctrl+C is signal 2, hence 130, and signal 15 gives 143.
inline constexpr std::string_view kHelpText =
    N_("Points given as longitude,latitude in decimal degrees; distances in metres on the plane\n"
    "(one degree is 111319.9338 m). FILE is a point list, \"longitude,latitude,name\" a line;\n"
    "\"-\" reads it from standard input. By default \"nearest\" reads temp.txt and \"points\"\n"
    "writes latlon.txt, both in the program directory. N and the box default to %1 and\n"
    "%2; K to 1. Results go to standard output, one a line.\n"
    "\n"
    "Exit status: 0 done; 1 the action failed (the reason on standard error); 2 a usage error;\n"
    "128 + n ended by signal n (130 for Ctrl+C), any file being written left as it was.\n");

}  // namespace pointtool
