// The batch query's former index, kept as the baseline of the index bench: a grid of cells
// finds the few records that can be nearest, and the query's own arithmetic decides among them.
// Fast for evenly spread records; slow for copies of one point, points on one line, a point far
// from the others, and queries far outside, which visit every cell.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "nearest_batch/point_table.h"

namespace pointtool {

class GridIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Builds the index over `points` (finite coordinates, in file order, fewer than 2^32 - 1),
  // which it keeps, sorted by cell. Costs O(n) time; holds about 30 bytes a point, twice that
  // while it is built, on up to `threads` threads.
  explicit GridIndex(std::vector<TablePoint> points, unsigned threads = 1);

  // The record that the single query picks for (px, py), finite: the least
  // sqrt((px - x)^2 + (py - y)^2) computed in doubles, the first in the file on a tie, a record
  // whose squared distance overflows never. Returns its place for point(), or kNone when no
  // record lies at a finite distance. Safe to call from many threads at once.
  std::uint32_t Nearest(double px, double py) const;

  const TablePoint& point(std::uint32_t i) const { return points_[i]; }
  std::size_t size() const { return points_.size(); }

 private:
  class Search;

  std::uint32_t Scan(double px, double py) const;  // every point, for the extreme cases

  std::vector<TablePoint> points_;   // the grid's points by cell, row after row, then the others
  std::vector<std::uint32_t> order_;  // each one's place in the file's order
  std::uint32_t grid_points_ = 0;     // those in the grid; the rest lie too far out for it
  // The grid: gx_ columns by gy_ rows over [x0_, ...) x [y0_, ...); cell (i, j) holds
  // points_[start_[j * gx_ + i]] up to the next cell's start.
  std::uint32_t gx_ = 1, gy_ = 1;
  double x0_ = 0, y0_ = 0, sx_ = 0, sy_ = 0;  // cell = (coordinate - origin) * scale
  std::vector<std::uint32_t> start_;
  // The least x in columns >= i and the greatest in columns <= i; the same for rows and y.
  std::vector<double> x_after_, x_before_, y_after_, y_before_;
};

}  // namespace pointtool
