// A spatial index over the records of a point list for the nearest-record query: the tree finds
// the few records that can be nearest, and the query's own arithmetic decides among them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nearest_batch/point_table.h"

namespace pointtool {

class PointIndex {
 public:
  // Builds the index over `points` (finite coordinates, in file order, fewer than 2^32 - 1),
  // which must outlive it. Costs O(n log n) time and about 10 bytes per point beyond them.
  explicit PointIndex(const std::vector<TablePoint>& points);
  ~PointIndex();
  PointIndex(const PointIndex&) = delete;
  PointIndex& operator=(const PointIndex&) = delete;

  // The index in `points` of the record that the single query picks for (px, py), finite: the
  // least sqrt((px - x)^2 + (py - y)^2) computed in doubles, the first on a tie, a record whose
  // squared distance overflows never. UINT32_MAX when no record lies at a finite distance.
  // Safe to call from many threads at once.
  std::uint32_t Nearest(double px, double py) const;

  struct Tree;

 private:
  std::uint32_t Scan(double px, double py) const;  // every point, for the extreme cases

  const std::vector<TablePoint>& points_;
  std::unique_ptr<Tree> tree_;
};

}  // namespace pointtool
