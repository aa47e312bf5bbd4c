// What a map shows besides the basemap and the point list: the known point P, its nearest
// record, the segment and the foot of the perpendicular from P, the random points' box and a
// sample of the random points. The values come from the program's own computations (the
// nearest-point query, the foot); the map only draws them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "map/map_view.h"
#include "segment/foot.h"

namespace pointtool {

struct NearestMark {
  Point at;
  std::string name;  // UTF-8
  double metres = 0;
};

// The random points' box: longitudes x1..x2, latitudes y1..y2, as Text3 to Text6 give them.
struct MapBox {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct MapScene {
  std::optional<Point> p;
  std::optional<NearestMark> nearest;
  std::optional<Segment> segment;
  std::optional<Foot> foot;  // of P on the segment, as ComputeFoot gives it
  // The point the foot was dropped from when it is not P (P has changed since): its
  // perpendicular is drawn from there.
  std::optional<Point> foot_from;
  std::optional<MapBox> box;
  std::vector<Point> samples;  // of the random point file
};

// What the scene is framed by: P, the nearest record, the segment, the foot and the segment's
// nearest point, the box and the samples.
Extent SceneExtent(const MapScene& scene);

// The foot of P on `segment` for the scene, or nothing when ComputeFoot finds none (a vertical,
// horizontal or degenerate segment in its formula, or an overflow).
std::optional<Foot> SceneFoot(Point p, const Segment& segment);

}  // namespace pointtool
