// The metrics a k-d tree is searched by, as policies of Tree::Search: the squared distance from
// the query to a stored point (Of), to a box (Reach), and whether the query lies in a box whose
// every side is beyond a bound (Encloses). Each rounds alike for a box and for a point in it: the
// differences and squares round monotonically, so no point in a box has a computed squared
// distance below its box's, and the search passes over no point within the bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

#include "geometry/point.h"
#include "spatial/kd_tree.h"

namespace pointtool::spatial {

// The plane, in degrees: sqrt(dx² + dy²) as the single query computes it, squared.
struct PlaneSquares {
  using Box = spatial::Box<double, 2>;
  Point p;
  const Point* points;  // the tree's points, in its order; none when only boxes are measured
  double Of(std::size_t i) const { return SquaredDistance(p, points[i]); }
  double Reach(const Box& b) const {
    const double ox = std::max({0.0, b.lo[0] - p.x, p.x - b.hi[0]});
    const double oy = std::max({0.0, b.lo[1] - p.y, p.y - b.hi[1]});
    return ox * ox + oy * oy;
  }
  bool Encloses(const Box& b, double bound) const {
    const double gap = std::min({p.x - b.lo[0], b.hi[0] - p.x, p.y - b.lo[1], b.hi[1] - p.y});
    return gap >= 0 && gap * gap > bound;
  }
};

// The point at latitude `lat` and longitude `lon` (degrees) on the WGS84 ellipsoid, height 0, in
// earth-centred metres.
void ToSpace(double lat, double lon, double xyz[3]);

// The chord through the WGS84 ellipsoid, squared, from q (earth-centred, in doubles) to stored
// points kept as floats, computed in doubles. The chord between two points is never longer than
// the geodesic between them; a point kept as floats lies at most 0.44 m from its true place.
struct ChordSquares {
  using Box = spatial::Box<float, 3>;
  double q[3];
  const float* xyz;  // three a point, in the tree's order; none when only boxes are measured
  double Of(std::size_t i) const {
    const float* const v = xyz + 3 * i;
    const double dx = q[0] - v[0], dy = q[1] - v[1], dz = q[2] - v[2];
    return dx * dx + dy * dy + dz * dz;
  }
  double Reach(const Box& b) const {
    double sum = 0;
    for (int d = 0; d < 3; ++d) {
      const double o = std::max({0.0, b.lo[d] - q[d], q[d] - b.hi[d]});
      sum += o * o;
    }
    return sum;
  }
  bool Encloses(const Box& b, double bound) const {
    double gap = std::numeric_limits<double>::infinity();
    for (int d = 0; d < 3; ++d) gap = std::min({gap, q[d] - b.lo[d], b.hi[d] - q[d]});
    return gap >= 0 && gap * gap > bound;
  }
};

}  // namespace pointtool::spatial
