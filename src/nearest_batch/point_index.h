// A spatial index over the records of a point list for the nearest-record query: a k-d tree of
// the distinct points, each node with the box of its points, finds the few records that can be
// nearest, and the query's own arithmetic decides among them. Its cost does not depend on how
// the points are spread: copies of one point are held once, every split about halves its
// points, and no bound lets in more than the rounding of the query's own distances allows. A
// query starts at the leaf of a small table of cells and climbs only as far as it must.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "nearest_batch/point_table.h"
#include "spatial/kd_tree.h"
#include "spatial/start_table.h"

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
  // The points as the tree holds them, in its order.
  struct Store {
    using Coord = double;
    static constexpr int kDims = 2;
    TablePoint* points;
    std::size_t count;
    std::size_t size() const { return count; }
    double at(std::size_t i, int d) const { return d == 0 ? points[i].x : points[i].y; }
    void swap(std::size_t i, std::size_t j) { std::swap(points[i], points[j]); }
  };

  // Builds the tree over points_; returns whether points of equal coordinates may remain.
  bool Build(TaskPool& pool);
  // Whether a leaf holds two points of equal coordinates.
  bool LeafHoldsEqual(TaskPool& pool) const;

  std::vector<TablePoint> points_;
  spatial::Tree<Store> tree_;         // with the least offset per inner node
  spatial::StartTable starts_;        // where a query starts
};

}  // namespace pointtool
