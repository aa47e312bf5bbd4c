// A segment as the text of Text8: the coordinates of its two ends in NumToText form, joined
// by ",".
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "geometry/point.h"

namespace pointtool {

// The segment text's fields: NumToText of x1, y1, x2 and y2, in that order.
std::array<std::string, 4> SegmentFields(const Segment& segment);

// The segment text "x1,y1,x2,y2".
std::string SegmentText(const Segment& segment);

// A segment read from a text as the window reads Text8: fields 1 to 4 by NumberField, so a
// missing field or text without a number reads as 0 (the window's initial Text8 reads as both
// ends at (0, 0)) and a number too large for a double as an infinity; later fields are ignored.
// Cannot fail.
Segment SegmentFromText(std::string_view text);

}  // namespace pointtool
