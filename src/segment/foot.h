// The foot of the perpendicular from P to a segment's line, and the distance from P to the
// segment.
#pragma once

#include "geometry/point.h"
#include "platform/error.h"

namespace pointtool {

// The foot of the perpendicular from P on the line through a segment's two ends.
struct FootPoint {
  Point at;
  bool on_segment = false;  // within the segment's bounding box, bounds included
};

// The foot and how far P is from the segment.
struct Foot {
  FootPoint foot;
  // Where the distance is measured to: the foot when it lies on the segment, otherwise the end
  // nearer to the foot (the second end on a tie).
  Point nearest;
  double metres = 0;  // PlaneDistance from P to `nearest`, times MetresPerDegree
};

// The first step: the foot (fx, fy) on the line through the segment's first end (x1, y1) and
// second end (x2, y2). A vertical segment (x1 = x2, y1 ≠ y2) has the foot (x1, py), a
// horizontal one (y1 = y2, x1 ≠ x2) the foot (px, y1), exactly. Every other takes the slope
// k = (y2 − y1) / (x2 − x1) and fx = (x1·k + (py − y1) + (1/k)·px) / (1/k + k),
// fy = (fx·k − x1·k) + y1, each operation a double in this order, so that the digits shown stay
// the same however close the segment is to an axis.
//
// Fails with kNotFinite when a coordinate of P or of the segment is not finite (checked first,
// whatever the segment's shape: both ends at an infinite x are not a vertical segment) or a step
// of the slope formula is not (a slope that overflows, or comes out as 0 for ends apart in both
// x and y); with kNoLine when the two ends coincide. No payload: the segment names the end.
Result<FootPoint> FindFoot(Point p, const Segment& segment);

// The second step, for `foot` as FindFoot gave it for the same P and segment. On the segment
// the distance is from P to the foot; off it, the squared distances from the foot (not from P)
// to the two ends pick the nearer end, and the distance is from P to that end.
//
// Fails with kOverflow, no payload, when one of these distances overflows: that from P to the
// foot on the segment, or off it either squared distance from the foot to an end (though the
// choice itself could be made) or the distance from P to the nearer end.
Result<Foot> MeasureFoot(Point p, const Segment& segment, const FootPoint& foot);

// Both steps: FindFoot, then MeasureFoot; the first failure.
Result<Foot> ComputeFoot(Point p, const Segment& segment);

}  // namespace pointtool
