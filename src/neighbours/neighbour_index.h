// The K nearest records of a point list to a query point, within a distance limit, on the plane
// of the single query (degree distances) or on the WGS84 ellipsoid (geodesic distances). A k-d
// tree finds the few records that can be among the nearest, and the metric's own arithmetic, the
// single query's or GeographicLib's, decides among them: the answer is exactly that of trying
// every record in turn, whatever the tree does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "geometry/point.h"
#include "nearest/find_nearest.h"

namespace pointtool {

enum class Metric {
  kPlane,     // sqrt(dx² + dy²) in degrees, shown times MetresPerDegree, as the single query
  kGeodesic,  // the shortest distance on the WGS84 ellipsoid
};

struct NeighbourOptions {
  std::size_t k = 1;  // the most neighbours a query gets
  // Only records at most this far, in metres as the metric shows them; NaN finds none.
  double max_distance_m = std::numeric_limits<double>::infinity();
  Metric metric = Metric::kPlane;
};

struct Neighbour {
  std::uint32_t record;  // index into the points given (file order)
  // Plane: the degree distance times MetresPerDegree, as the single query computes and shows it;
  // geodesic: the WGS84 distance.
  double distance_m;
  // [0, 360) clockwise from north at the query point; NaN at distance 0. Plane: of the offsets
  // in degrees, atan2(dx, dy); geodesic: the azimuth of the geodesic.
  double bearing_deg;
  // Plane: DirectionFrom(query, record), the single query's word, kNone at distance 0; geodesic:
  // DirectionOfBearing(bearing_deg, distance_m).
  Direction direction;
};

// The word for a geodesic's azimuth `bearing_deg` in [0, 360): east strictly between 45 and 135,
// south between 135 and 225, west between 225 and 315, north below 45 or above 315; none exactly
// on a diagonal, at distance 0, or for a bearing that is NaN.
Direction DirectionOfBearing(double bearing_deg, double distance_m);

class NeighbourIndex {
 public:
  // Builds the index over `records` (in file order, fewer than 2^32). Records that a query can
  // never find are left out: in the plane those with a coordinate that is not finite; in
  // geodesic mode also those with a latitude outside [-90, 90].
  //
  // Copies of one point (equal coordinates, bit for bit) are held once, so that a query costs
  // the same however often a point repeats; of a point's copies, those first in the file come
  // first. Holds per record kept its place among its point's copies (8 bytes), and per distinct
  // point its coordinates (16), its group (4) and 3 to 9 for the tree's boxes and start cells; in
  // geodesic mode also the records given (16 each) and each point on the ellipsoid (12, in
  // floats). While the index is built, 12 bytes a record more. Built on up to `threads` threads
  // (0 taken as 1).
  NeighbourIndex(std::vector<Point> records, const NeighbourOptions& options, unsigned threads = 1);
  ~NeighbourIndex();
  NeighbourIndex(NeighbourIndex&&) noexcept;
  NeighbourIndex& operator=(NeighbourIndex&&) noexcept;

  // Appends to `out` the neighbours of p (finite; for geodesic |lat| <= 90), nearest first, ties
  // in file order, at most k, each at most max_distance_m away. Plane: the order is that of the
  // single query's distance, so for k = 1 and no limit the record is the one it picks; a record
  // whose squared distance overflows is never found. Thread-safe.
  void Find(Point p, std::vector<Neighbour>& out) const;

  // Whether some record kept lies at a finite distance from p (as for Find): what tells a query
  // whose records all lie beyond any distance from one whose records lie beyond the limit. In
  // the plane, whether some record's squared distance does not overflow. Thread-safe.
  bool Reaches(Point p) const;

  const NeighbourOptions& options() const;
  // The records kept, those a query may find.
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pointtool
