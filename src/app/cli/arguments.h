// The values of the command line's arguments, read strictly: unlike the window's boxes, which
// read any text as some number, an argument that is not what it must be is refused, with one
// line that names it and says what it must be, so that a typing slip never runs a query on a
// point nobody asked for.
//
// A number is, after blanks at its ends (space, tab, CR, LF): an optional sign, digits with at
// most one decimal point ("12.", ".5" too), then an optional exponent, E or e with an optional
// sign and digits. Nothing else: no "inf", no "nan", no "0x". A number that a double cannot
// hold is refused as beyond its range, at either end, as the readers of a table refuse such a
// field: one whose size is above the largest double (1e400), and one not 0 whose size is so
// far below the least that it rounds to 0 (1e-400, 2e-324). A denormal (1e-310, 4.9e-324) is a
// number like any other, and "0e-999" is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/point.h"
#include "platform/error.h"

namespace pointtool {

// The failure of reading an argument: kBadArgument with `problem`, the line "NAME must be …:
// "TEXT"" that the usage error shows after the command's name.
Error BadArgument(std::string problem);

// `text` as one number, the argument called `name` ("--max-distance").
Result<double> NumberArgument(std::string_view name, std::string_view text);

// `text` as a number whose value is whole, from 0 to `max` ("30000", "1e6", "5.0"). Both are
// judged by the digits, not by the double they round to: "2.0000000000000001" is not whole,
// and "9007199254740993" exceeds 2^53 though its double is 2^53.
Result<double> WholeNumberArgument(std::string_view name, std::string_view text,
                                   double max = std::numeric_limits<double>::infinity());

// Whether `text`, a whole number that WholeNumberArgument took, is above `max` by its digits:
// past 2^53 doubles are 2 apart, and "9007199254740993" reads as 2^53.
bool WholeNumberExceeds(std::string_view text, std::uint64_t max);

// `text` as exactly `count` numbers separated by commas, each with blanks at its ends allowed;
// `fields` names them for the message ("X1,X2,Y1,Y2").
Result<std::vector<double>> NumbersArgument(std::string_view name, std::string_view text,
                                            std::size_t count, std::string_view fields);

// `text` as a point: two numbers, longitude,latitude.
Result<Point> PointArgument(std::string_view name, std::string_view text);

// `text` quoted for a message on one line: in double quotes, with a double quote, a backslash
// and every control character written as an escape ("\n", "\x01").
std::string Quoted(std::string_view text);

// The arguments of a command that takes no options, less a "--" that ends the options; or
// BadArgument("unknown option …") for the first option before it.
Result<std::vector<std::string_view>> Operands(const std::vector<std::string_view>& args);

// Whether `arg` is an option (as "-k" or "--name") rather than a value: it starts with "-", is
// not "-" alone (standard input) and is not a negative number ("-121.5,31" stays a point).
bool IsOption(std::string_view arg);

}  // namespace pointtool
