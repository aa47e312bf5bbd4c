// The random segment, drawn in the one-degree box of the known point.
#pragma once

#include "geometry/point.h"
#include "random/rand01.h"

namespace pointtool {

// Takes exactly four Rand01 draws, in the order x1, y1, x2, y2, and returns the segment from
// (x1, y1) to (x2, y2): x = draw + 121 and y = draw + 31, so both ends lie in
// [121, 122) x [31, 32), the box of a known point of Spread::kWhole. Cannot fail.
Segment DrawSegment(RandState& rand);

}  // namespace pointtool
