// Where a search of a k-d tree starts: a table of cells over where nearly all the points lie (by
// longitude and latitude, or x and y), about one a leaf, each naming the leaf that a search
// towards its centre goes down to. A point far from the others leaves the cells of the rest
// their size; a query outside the table starts at the cell nearest it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/cell_grid.h"
#include "geometry/point.h"
#include "platform/parallel_for.h"
#include "spatial/split_mix.h"

namespace pointtool::spatial {

class StartTable {
 public:
  // Over the points point(i), i < count, for a tree of `leaves` leaves; `leaf_of(centre)` names
  // a cell's leaf. Built on up to `threads` threads.
  template <typename PointOf, typename LeafOf>
  void Build(std::size_t count, const PointOf& point, std::size_t leaves, unsigned threads, const LeafOf& leaf_of) {
    constexpr std::size_t kSample = 4096, kOutside = kSample / 200;
    if (count == 0) return;
    std::vector<double> xs, ys;
    const std::size_t sample = std::min(count, kSample);
    for (std::size_t i = 0; i < sample; ++i) {
      const Point& p = point(count <= kSample ? i : (i * count + SplitMix64(i) % count) / kSample);
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    // All the points when there are few; else all but the outermost of a sample's on each side.
    const std::size_t out = count <= kSample ? 0 : kOutside;
    for (std::vector<double>* v : {&xs, &ys}) {
      std::nth_element(v->begin(), v->begin() + out, v->end());
      if (sample > 1) std::nth_element(v->begin() + out + 1, v->end() - 1 - out, v->end());
    }
    x_lo_ = xs[out];
    y_lo_ = ys[out];
    const double w = xs[sample - 1 - out] / 2 - x_lo_ / 2, h = ys[sample - 1 - out] / 2 - y_lo_ / 2;
    const CellGrid grid = SquareCells(static_cast<double>(leaves), w, h);
    nx_ = grid.columns;
    ny_ = grid.rows;
    scale_x_ = grid.scale_x;
    scale_y_ = grid.scale_y;
    leaves_.resize(std::size_t{nx_} * ny_);
    ParallelFor(threads, leaves_.size(), 1024, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        const double fx = (static_cast<double>(c % nx_) + 0.5) / nx_, fy = (static_cast<double>(c / nx_) + 0.5) / ny_;
        leaves_[c] = leaf_of(Point{x_lo_ + w * fx + w * fx, y_lo_ + h * fy + h * fy});
      }
    });
  }

  // The leaf where the search for p, finite, starts.
  std::uint32_t LeafOf(Point p) const {
    return leaves_[std::size_t{Along(p.y, y_lo_, scale_y_, ny_)} * nx_ + Along(p.x, x_lo_, scale_x_, nx_)];
  }

 private:
  // The cell of `v` among `cells` from `lo`, `scale` cells to a half unit, the outside clamped.
  static std::uint32_t Along(double v, double lo, double scale, std::uint32_t cells) {
    const double f = (v / 2 - lo / 2) * scale;
    return f > 0 ? static_cast<std::uint32_t>(std::min(f, cells - 1.0)) : 0;
  }

  double x_lo_ = 0, y_lo_ = 0;
  double scale_x_ = 0, scale_y_ = 0;  // cells per half unit
  std::uint32_t nx_ = 1, ny_ = 1;
  std::vector<std::uint32_t> leaves_{0};  // a tree of one leaf: the root
};

}  // namespace pointtool::spatial
