// What the index must answer, found by trying every record in turn: the reference the tests hold
// it to, and the way they print neighbours.
#pragma once

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/metres_per_degree.h"
#include "neighbours/neighbour_index.h"

namespace pointtool::testing {

// The records the index must give for p: every record at a finite distance within the limit,
// ordered by distance with the earlier first on a tie (a stable sort), the first k of them.
// Plane: the single query's distance; geodesic: GeographicLib's. Distances, not bearings.
inline std::vector<Neighbour> EveryRecord(const std::vector<Point>& records, Point p,
                                          const NeighbourOptions& options) {
  std::vector<std::pair<double, std::uint32_t>> found;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const Point& r = records[i];
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) continue;
    double key, shown;
    if (options.metric == Metric::kPlane) {
      const double dx = p.x - r.x, dy = p.y - r.y;
      const double sq = dx * dx + dy * dy;
      if (!std::isfinite(sq)) continue;
      key = std::sqrt(sq);
      shown = key * MetresPerDegree;
    } else {
      if (std::abs(r.y) > 90) continue;
      double azi1, azi2;
      GeographicLib::Geodesic::WGS84().Inverse(p.y, p.x, r.y, r.x, key, azi1, azi2);
      shown = key;
    }
    if (shown <= options.max_distance_m) found.push_back({key, i});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (found.size() > options.k) found.resize(options.k);
  std::vector<Neighbour> out;
  for (const auto& [key, i] : found) {
    out.push_back({i, options.metric == Metric::kPlane ? key * MetresPerDegree : key, 0, Direction::kNone});
  }
  return out;
}

// Record and distance of each, in hexadecimal so that every bit shows.
inline std::string Describe(const std::vector<Neighbour>& neighbours) {
  std::string text;
  for (const Neighbour& n : neighbours) {
    char one[80];
    std::snprintf(one, sizeof one, "#%u %a; ", n.record, n.distance_m);
    text += one;
  }
  return text;
}

}  // namespace pointtool::testing
