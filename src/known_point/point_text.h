// P as the text of Text1: its two coordinates in NumToText form, joined by ",".
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "geometry/point.h"

namespace pointtool {

// The point text's fields: NumToText of x, then of y.
std::array<std::string, 2> PointFields(Point p);

// The point text "x,y".
std::string PointText(Point p);

// P read from a text as the window reads Text1: fields 1 and 2 by NumberField, so a missing
// field or text without a number reads as 0 and a number too large for a double as an infinity;
// later fields are ignored. Cannot fail.
Point PointFromText(std::string_view text);

}  // namespace pointtool
