#include "segment/foot.h"

#include <cmath>

#include "geometry/metres_per_degree.h"
#include "segment/checked_math.h"
#include "segment/min_max.h"

namespace pointtool {

namespace {

// The slope formula's foot for ends apart in both x and y. A fault in any step is noted in
// `math` and stays noted, so one check after the last step is enough.
Point SlopeFoot(CheckedMath& math, Point p, const Segment& segment) {
  const double x1 = segment.first.x, y1 = segment.first.y;
  const double x2 = segment.second.x, y2 = segment.second.y;
  const double k = math.Div(math.Sub(y2, y1), math.Sub(x2, x1));
  // fx = (k·x1 + (py − y1) + px/k) / (k + 1/k), in exactly this order: px/k as the reciprocal of
  // k times px, and the reciprocal formed again for the denominator.
  const double k_x1 = math.Mul(x1, k);
  const double rise = math.Sub(p.y, y1);
  const double head = math.Add(k_x1, rise);
  const double px_over_k = math.Mul(math.Div(1, k), p.x);
  const double numerator = math.Add(head, px_over_k);
  const double denominator = math.Add(math.Div(1, k), k);
  const double fx = math.Div(numerator, denominator);
  const double fy = math.Add(math.Sub(math.Mul(fx, k), math.Mul(x1, k)), y1);
  return {fx, fy};
}

// Whether `at` lies in the segment's bounding box: all four comparisons, inclusive, no short cut.
bool InBounds(Point at, const Segment& segment) {
  const double xmax = maxdb(segment.first.x, segment.second.x);
  const double ymax = maxdb(segment.first.y, segment.second.y);
  const double xmin = mindb(segment.first.x, segment.second.x);
  const double ymin = mindb(segment.first.y, segment.second.y);
  return (xmin <= at.x) & (at.x <= xmax) & (ymin <= at.y) & (at.y <= ymax);
}

double Metres(Point a, Point b) { return PlaneDistance(a, b) * MetresPerDegree; }

}  // namespace

Result<FootPoint> FindFoot(Point p, const Segment& segment) {
  const Point& a = segment.first;
  const Point& b = segment.second;
  // A number too large for a double reads as infinity: that is the reason to give, whatever the
  // shape of the segment would say.
  for (double value : {p.x, p.y, a.x, a.y, b.x, b.y}) {
    if (!std::isfinite(value)) return Error(ErrorCode::kNotFinite);
  }
  if (a == b) return Error(ErrorCode::kNoLine);

  Point at;
  if (a.x == b.x || a.y == b.y) {
    // Ends apart on a meridian or a parallel: the perpendicular runs along the other axis, so
    // the foot takes one coordinate from the segment and the other from P, exactly. The slope
    // formula would divide by x2 - x1 or by the slope, both 0 here.
    at = a.x == b.x ? Point{a.x, p.y} : Point{p.x, a.y};
  } else {
    CheckedMath math;
    at = SlopeFoot(math, p, segment);
    if (math.Faulted()) return Error(ErrorCode::kNotFinite);
  }
  return FootPoint{at, InBounds(at, segment)};
}

// With the finite coordinates that FindFoot leaves, an overflow anywhere on the way to a distance
// leaves that distance infinite (only coordinates are subtracted, and squares are never
// negative), so looking at the distances alone notes every fault.
Result<Foot> MeasureFoot(Point p, const Segment& segment, const FootPoint& foot) {
  if (foot.on_segment) {
    const double metres = Metres(foot.at, p);
    if (!std::isfinite(metres)) return Error(ErrorCode::kOverflow);
    return Foot{foot, foot.at, metres};
  }
  const double d1 = SquaredDistance(foot.at, segment.first);
  const double d2 = SquaredDistance(foot.at, segment.second);
  const Point nearest = d2 > d1 ? segment.first : segment.second;  // a tie takes the second end
  const double metres = Metres(p, nearest);
  // Should d1 or d2 overflow, the choice made with it is thrown away.
  if (!std::isfinite(d1) || !std::isfinite(d2) || !std::isfinite(metres)) {
    return Error(ErrorCode::kOverflow);
  }
  return Foot{foot, nearest, metres};
}

Result<Foot> ComputeFoot(Point p, const Segment& segment) {
  const Result<FootPoint> foot = FindFoot(p, segment);
  if (!foot.ok()) return foot.error();
  return MeasureFoot(p, segment, *foot);
}

}  // namespace pointtool
