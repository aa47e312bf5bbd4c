// Whether a field of a point list holds a number at all: TextToNum reads the 0 of a text that
// holds none exactly as it reads a written 0, and a reader that wants to tell the two apart asks
// this.
#pragma once

#include <string_view>

namespace pointtool {

// Whether TextToNum reads a number from `field` rather than the 0 of a text that holds none:
// after blanks (space, tab, line feed, also between the characters), an optional sign, then at
// least one digit before anything but a single ".". So "7", " -1", ".5", "1e" and "3abc" hold a
// number; "", "abc", "-", ".", "+." and "e5" do not.
bool HoldsNumber(std::string_view field);

}  // namespace pointtool
