// A spatial index over the records of a point list for the nearest-record query: a k-d tree of
// the distinct points finds the few records that can be nearest, and the query's own arithmetic
// decides among them. Its cost does not depend on how the points are spread: copies of one point
// are held once, every split halves its points, and no bound takes more than the rounding of the
// query's own distances allows.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "nearest_batch/point_table.h"

namespace pointtool {

class PointIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Builds the index over `points` (finite coordinates, in file order, so that their offsets
  // increase; fewer than 2^32 - 1). Of records with equal coordinates it keeps only the first in
  // the file, which every query picks over the others, and it reorders those it keeps. Costs
  // O(n log n) time on up to `threads` threads; holds about 28 bytes a point kept, and while it
  // is built the points given and 8 bytes a point more.
  explicit PointIndex(std::vector<TablePoint> points, unsigned threads = 1);

  // The record that the single query picks for (px, py), finite: the least
  // sqrt((px - x)^2 + (py - y)^2) computed in doubles, the first in the file on a tie, a record
  // whose squared distance overflows never. Returns its place for point(), or kNone when no
  // record lies at a finite distance. Safe to call from many threads at once.
  std::uint32_t Nearest(double px, double py) const;

  // The points kept, by place: point(i) for i < size().
  const TablePoint& point(std::uint32_t i) const { return points_[i]; }
  std::size_t size() const { return points_.size(); }

 private:
  class Search;
  struct Box {
    double x_lo, y_lo, x_hi, y_hi;
  };
  struct alignas(64) Children {  // one cache line
    Box box[2];
  };

  void BuildNode(std::uint32_t node, unsigned level, const Box& box, unsigned threads);
  void BuildFirsts(unsigned threads);

  std::uint32_t inner_nodes() const { return (std::uint32_t{1} << depth_) - 1; }
  // Where the points of leaf `leaf` (from 0, left to right) begin; leaf 2^depth_ ends them.
  std::uint32_t LeafStart(std::uint64_t leaf) const {
    return static_cast<std::uint32_t>(leaf * points_.size() >> depth_);
  }

  // A complete binary tree of depth_ levels below the root, node k's children 2k + 1 and
  // 2k + 2, the 2^depth_ leaves numbered after the inner nodes. A node's points are a run of
  // points_, its leaves' runs one after another; those of the first child lie at or below those
  // of the second along one axis.
  std::vector<TablePoint> points_;
  unsigned depth_ = 0;
  Box box_{};                             // the box of all points
  std::unique_ptr<Children[]> children_;  // per inner node, its children's boxes
  std::unique_ptr<std::uint64_t[]> first_;  // per node, the least offset of its points
};

}  // namespace pointtool
