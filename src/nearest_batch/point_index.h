// A spatial index over the records of a point list for the nearest-record query: a k-d tree of
// the distinct points, each node with the box of its points, finds the few records that can be
// nearest, and the query's own arithmetic decides among them. Its cost does not depend on how
// the points are spread: copies of one point are held once, every split about halves its
// points, and no bound lets in more than the rounding of the query's own distances allows. A
// query starts at the leaf of a small table of cells and climbs only as far as it must.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "nearest_batch/point_table.h"

namespace pointtool {

class TaskPool;

class PointIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Builds the index over `points` (finite coordinates, in file order, so that their offsets
  // increase; fewer than 2^32 - 1). Of records with equal coordinates it keeps only the first in
  // the file, which every query picks over the others, and it reorders those it keeps. Costs
  // O(n log n) time on up to `threads` threads. Holds 24 bytes a point kept and about 5 more for
  // the tree; while it is built, the points given, and where equal coordinates meet 8 bytes a
  // point more and the points kept.
  explicit PointIndex(std::vector<TablePoint> points, unsigned threads = 1);

  // The record that the single query picks for (px, py), finite: the least
  // sqrt((px - x)^2 + (py - y)^2) computed in doubles, the first in the file on a tie, a record
  // whose squared distance overflows never. Returns its place for point(), or kNone when no
  // record lies at a finite distance. Safe to call from many threads at once.
  std::uint32_t Nearest(double px, double py) const;

  // The leaf where the search for (px, py), finite, starts, from 0 to leaves() - 1 (a power of
  // two). Leaves are numbered along the tree, so that near numbers hold near points: queries
  // answered in the order of their start leaves read the same few leaves and nodes one after
  // another, and nearly all of what they read is in the cache.
  std::uint32_t StartLeaf(double px, double py) const;
  std::uint32_t leaves() const;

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

  // Builds the tree over points_; returns whether points of equal coordinates may remain.
  bool Build(TaskPool& pool);
  // Splits `node`, at `level` of the top levels, whose points' box is `box`, on all threads;
  // sets where its second child begins and returns its children's boxes in boxes[0] and [1].
  void SplitTop(std::uint32_t node, unsigned level, const Box& box, TaskPool& pool, Box* boxes);
  // Splits `node`, at `level` below the top levels, whose points' box is `box`; returns whether
  // the children's boxes meet along the split.
  bool BuildNode(std::uint32_t node, unsigned level, const Box& box);
  // The least offsets; returns whether a leaf holds points of equal coordinates.
  bool BuildFirsts(TaskPool& pool);
  // The start table and its cells' leaves.
  void BuildStarts(TaskPool& pool);
  // The box over where all but a few points lie, by a sample's quantiles, so that a point far
  // from the others leaves the cells of the rest their size.
  Box CoreBox() const;
  // Sizes the start table over start_box_: kStartsPerLeaf cells a leaf, as near square as the
  // box allows.
  void SizeStarts();
  // The centre of column i and of row j of the start table.
  double StartCentreX(std::uint32_t i) const;
  double StartCentreY(std::uint32_t j) const;
  // Names each leaf in the cells whose centres its box holds.
  void StartsFromLeaves(TaskPool& pool);
  // Names, in each cell still unnamed, the leaf found down from the root towards its centre.
  void StartsFromRoot(TaskPool& pool);

  std::uint32_t inner_nodes() const { return (std::uint32_t{1} << depth_) - 1; }
  // Where the points of leaf `leaf` (from 0, left to right) begin; leaf 2^depth_ ends them.
  // The top levels split where their points' keys allow, near the middle; below them, each
  // node halves its points.
  std::uint32_t LeafStart(std::uint64_t leaf) const {
    const unsigned below = depth_ - top_levels_;
    const std::uint64_t top = leaf >> below;
    if (top + 1 >= top_start_.size()) return top_start_.back();
    const std::uint64_t begin = top_start_[top], size = top_start_[top + 1] - begin;
    return static_cast<std::uint32_t>(begin + (((leaf - (top << below)) * size) >> below));
  }
  const Box& BoxOfNode(std::uint32_t node) const {
    return node == 0 ? box_ : children_[(node - 1) / 2].box[(node - 1) % 2];
  }
  // The cell of the start table for (px, py), any finite point.
  std::size_t StartCell(double px, double py) const;

  // A complete binary tree of depth_ levels below the root, node k's children 2k + 1 and
  // 2k + 2, the 2^depth_ leaves numbered after the inner nodes. A node's points are a run of
  // points_, its leaves' runs one after another; those of the first child lie at or below those
  // of the second along one axis, so that a point outside a node lies on or beyond a side of
  // its box.
  std::vector<TablePoint> points_;
  unsigned depth_ = 0;
  unsigned top_levels_ = 0;
  std::vector<std::uint32_t> top_start_;  // where the nodes below the top levels begin, and end
  Box box_{};                               // the box of all points
  std::unique_ptr<Children[]> children_;    // per inner node, its children's boxes
  std::unique_ptr<std::uint64_t[]> first_;  // per inner node, the least offset of its points
  // Where a query starts: a table of start_x_ by start_y_ cells over start_box_, each naming a
  // leaf that lies at or near the cell's centre.
  Box start_box_{};
  std::uint32_t start_x_ = 1, start_y_ = 1;
  double start_scale_x_ = 0, start_scale_y_ = 0;  // cells per half unit of start_box_
  std::vector<std::uint32_t> starts_;
};

}  // namespace pointtool
