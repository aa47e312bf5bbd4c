// The values that the actions take and return: a point and a segment, in decimal degrees, x the
// longitude (east positive) and y the latitude (north positive), and the plane distance the
// program compares them by.
#pragma once

#include <cmath>

namespace pointtool {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Segment {
  Point first;
  Point second;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The squared Euclidean distance in degree space, computed in doubles in this order: what every
// comparison of distances is made on (the square root never reorders two of them, but can make
// two that differ equal).
inline double SquaredDistance(Point a, Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The Euclidean distance in degree space: sqrt(dx² + dy²). Multiplied by MetresPerDegree only to
// be shown.
inline double PlaneDistance(Point a, Point b) { return std::sqrt(SquaredDistance(a, b)); }

}  // namespace pointtool
