// Whether a field holds a number at all, by the lenient rule through which TextToNum reads one.
#pragma once

#include <string_view>

namespace pointtool {

// True when TextToNum reads a number from the start of `field`, false when it reads the 0 of a
// text that holds none (empty text, a header's word, "# comment", "inf"). The number may be
// followed by anything and may hold blanks, as TextToNum allows: "1 2.5x" holds one, ".", "-"
// and "e5" hold none.
bool HoldsNumber(std::string_view field);

}  // namespace pointtool
