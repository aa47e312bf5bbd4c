// Points and segments as GoogleTest shows them in a failure: every digit a double holds.
#pragma once

#include <iomanip>
#include <limits>
#include <ostream>

#include "geometry/point.h"

namespace pointtool {

inline void PrintTo(const Point& p, std::ostream* os) {
  *os << std::setprecision(std::numeric_limits<double>::max_digits10) << "(" << p.x << ", "
      << p.y << ")";
}

inline void PrintTo(const Segment& s, std::ostream* os) {
  PrintTo(s.first, os);
  *os << "-";
  PrintTo(s.second, os);
}

}  // namespace pointtool
