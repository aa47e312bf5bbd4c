#include "nearest_batch/grid_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/parallel_for.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Coordinates up to this size keep every sum of squares in the grid far from overflow. Points
// beyond it are checked one by one with every query, and a query beyond it checks every point.
constexpr double kGridLimit = 1e100;

bool InGridRange(double x, double y) {
  return std::fabs(x) <= kGridLimit && std::fabs(y) <= kGridLimit;
}

// Candidates are taken up to a squared distance a little above the best so far: the bounds of
// the cells are rounded, and squared distances a few units in the last place apart can share
// one distance after the square root, where the first in the file must win.
constexpr double kMargin = 1e-9;

// The cell of coordinate `v` along an axis of `cells` cells; the same rounding for the points
// and the queries, and never decreasing in `v`.
std::uint32_t CellOf(double v, double origin, double scale, std::uint32_t cells) {
  const double c = std::min(std::max((v - origin) * scale, 0.0), static_cast<double>(cells - 1));
  return static_cast<std::uint32_t>(c);
}

}  // namespace

// One query: the best record so far, judged as the single query judges records.
class GridIndex::Search {
 public:
  Search(const GridIndex& index, double px, double py) : index_(index), px_(px), py_(py) {}

  void Consider(std::uint32_t i) {
    const TablePoint& p = index_.points_[i];
    const double dx = px_ - p.x;
    const double dy = py_ - p.y;
    const double sq = dx * dx + dy * dy;
    // Beyond the bound it can neither win nor tie; infinitely far, it is never picked.
    if (!(sq <= bound_) || !(sq <= std::numeric_limits<double>::max())) return;
    const double d = std::sqrt(sq);
    if (best_ == kNone || d < best_distance_ ||
        (d == best_distance_ && index_.order_[i] < index_.order_[best_])) {
      if (best_ == kNone || d < best_distance_) {
        bound_ = sq + sq * kMargin + std::numeric_limits<double>::min();
      }
      best_ = i;
      best_distance_ = d;
    }
  }

  void ConsiderCell(std::uint32_t i, std::uint32_t j) {
    const std::uint32_t cell = j * index_.gx_ + i;
    for (std::uint32_t k = index_.start_[cell]; k < index_.start_[cell + 1]; ++k) Consider(k);
  }

  std::uint32_t best() const { return best_; }
  double bound() const { return bound_; }

 private:
  const GridIndex& index_;
  const double px_, py_;
  std::uint32_t best_ = kNone;
  double best_distance_ = 0;
  double bound_ = kInf;  // no record beyond this squared distance can still be picked
};

GridIndex::GridIndex(std::vector<TablePoint> points, unsigned threads) {
  const std::size_t n = points.size();
  // A few stretches of points per thread.
  const std::size_t kStep = std::max<std::size_t>(1024, n / (std::max(threads, 1u) * 4) + 1);
  // The box of the points the grid takes, a stretch of points on each thread.
  struct Box {
    double x_min = kInf, x_max = -kInf, y_min = kInf, y_max = -kInf;
    std::uint32_t count = 0;
  };
  std::vector<Box> boxes(n / kStep + 1);
  ParallelFor(threads, n, kStep, [&](std::size_t first, std::size_t last) {
    Box& box = boxes[first / kStep];
    for (std::size_t k = first; k < last; ++k) {
      const TablePoint& p = points[k];
      if (!InGridRange(p.x, p.y)) continue;
      ++box.count;
      box.x_min = std::min(box.x_min, p.x);
      box.x_max = std::max(box.x_max, p.x);
      box.y_min = std::min(box.y_min, p.y);
      box.y_max = std::max(box.y_max, p.y);
    }
  });
  double x_min = kInf, x_max = -kInf, y_min = kInf, y_max = -kInf;
  std::uint32_t in_grid = 0;
  for (const Box& box : boxes) {
    in_grid += box.count;
    x_min = std::min(x_min, box.x_min);
    x_max = std::max(x_max, box.x_max);
    y_min = std::min(y_min, box.y_min);
    y_max = std::max(y_max, box.y_max);
  }
  grid_points_ = in_grid;

  // About two points a cell, the cells as near square as the points' box allows.
  if (in_grid > 0) {
    const double cells = std::max(1.0, in_grid / 2.0);
    const double w = x_max - x_min, h = y_max - y_min;
    constexpr double kMaxSide = 1 << 15;
    double gx = 1, gy = 1;
    if (w > 0 && h > 0) {
      gx = std::clamp(std::round(std::sqrt(cells * w / h)), 1.0, kMaxSide);
      gy = std::clamp(std::round(cells / gx), 1.0, kMaxSide);
    } else if (w > 0) {
      gx = std::min(cells, kMaxSide);
    } else if (h > 0) {
      gy = std::min(cells, kMaxSide);
    }
    gx_ = static_cast<std::uint32_t>(gx);
    gy_ = static_cast<std::uint32_t>(gy);
    x0_ = x_min;
    y0_ = y_min;
    sx_ = w > 0 ? gx / w : 0;
    sy_ = h > 0 ? gy / h : 0;
    if (!std::isfinite(sx_)) sx_ = 0;  // a box too narrow to divide: one column
    if (!std::isfinite(sy_)) sy_ = 0;
    if (sx_ == 0) gx_ = 1;
    if (sy_ == 0) gy_ = 1;
  }

  // Counting sort by cell, the file's order kept within a cell; the others after the grid's.
  const std::size_t cells = static_cast<std::size_t>(gx_) * gy_;
  start_.assign(cells + 1, 0);
  std::vector<std::uint32_t> cell_of(n);
  // Each stretch's extent of every column and row, joined below.
  struct Extents {
    std::vector<double> x_after, x_before, y_after, y_before;
  };
  std::vector<Extents> extents(boxes.size());
  ParallelFor(threads, n, kStep, [&](std::size_t first, std::size_t last) {
    Extents& e = extents[first / kStep];
    e.x_after.assign(gx_, kInf);
    e.x_before.assign(gx_, -kInf);
    e.y_after.assign(gy_, kInf);
    e.y_before.assign(gy_, -kInf);
    for (std::size_t k = first; k < last; ++k) {
      const TablePoint& p = points[k];
      if (!InGridRange(p.x, p.y)) {
        cell_of[k] = static_cast<std::uint32_t>(cells);
        continue;
      }
      const std::uint32_t i = CellOf(p.x, x0_, sx_, gx_), j = CellOf(p.y, y0_, sy_, gy_);
      cell_of[k] = j * gx_ + i;
      e.x_after[i] = std::min(e.x_after[i], p.x);
      e.x_before[i] = std::max(e.x_before[i], p.x);
      e.y_after[j] = std::min(e.y_after[j], p.y);
      e.y_before[j] = std::max(e.y_before[j], p.y);
    }
  });
  x_after_.assign(gx_, kInf);
  x_before_.assign(gx_, -kInf);
  y_after_.assign(gy_, kInf);
  y_before_.assign(gy_, -kInf);
  for (const Extents& e : extents) {
    if (e.x_after.empty()) continue;  // a stretch past the points
    for (std::uint32_t i = 0; i < gx_; ++i) {
      x_after_[i] = std::min(x_after_[i], e.x_after[i]);
      x_before_[i] = std::max(x_before_[i], e.x_before[i]);
    }
    for (std::uint32_t j = 0; j < gy_; ++j) {
      y_after_[j] = std::min(y_after_[j], e.y_after[j]);
      y_before_[j] = std::max(y_before_[j], e.y_before[j]);
    }
  }
  std::vector<Extents>().swap(extents);
  for (std::size_t k = 0; k < n; ++k) {
    if (cell_of[k] < cells) ++start_[cell_of[k] + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  next.push_back(in_grid);  // the others
  points_.resize(n);
  order_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t at = next[cell_of[k]]++;
    points_[at] = points[k];
    order_[at] = static_cast<std::uint32_t>(k);
  }
  std::vector<TablePoint>().swap(points);
  // From each column's own extent to the extent of all columns on one side of it.
  for (std::uint32_t i = gx_ - 1; i > 0; --i) x_after_[i - 1] = std::min(x_after_[i - 1], x_after_[i]);
  for (std::uint32_t i = 1; i < gx_; ++i) x_before_[i] = std::max(x_before_[i], x_before_[i - 1]);
  for (std::uint32_t j = gy_ - 1; j > 0; --j) y_after_[j - 1] = std::min(y_after_[j - 1], y_after_[j]);
  for (std::uint32_t j = 1; j < gy_; ++j) y_before_[j] = std::max(y_before_[j], y_before_[j - 1]);
}

std::uint32_t GridIndex::Nearest(double px, double py) const {
  if (points_.empty()) return kNone;
  if (!InGridRange(px, py)) return Scan(px, py);
  Search search(*this, px, py);
  if (grid_points_ > 0) {
    const std::int64_t ci = CellOf(px, x0_, sx_, gx_), cj = CellOf(py, y0_, sy_, gy_);
    const std::int64_t gx = gx_, gy = gy_;
    // Every point lies at least this far from P along each axis.
    const double gdx = std::max({0.0, px - x_before_[gx - 1], x_after_[0] - px});
    const double gdy = std::max({0.0, py - y_before_[gy - 1], y_after_[0] - py});
    for (std::int64_t r = 0;; ++r) {
      // The ring of cells r steps from P's cell.
      const std::int64_t i0 = std::max<std::int64_t>(ci - r, 0), i1 = std::min(ci + r, gx - 1);
      const std::int64_t j0 = std::max<std::int64_t>(cj - r, 0), j1 = std::min(cj + r, gy - 1);
      if (cj - r >= 0) {
        for (std::int64_t i = i0; i <= i1; ++i) search.ConsiderCell(i, cj - r);
      }
      if (r > 0 && cj + r < gy) {
        for (std::int64_t i = i0; i <= i1; ++i) search.ConsiderCell(i, cj + r);
      }
      if (r > 0) {
        for (std::int64_t j = std::max(j0, cj - r + 1); j <= std::min(j1, cj + r - 1); ++j) {
          if (ci - r >= 0) search.ConsiderCell(ci - r, j);
          if (ci + r < gx) search.ConsiderCell(ci + r, j);
        }
      }
      // What lies beyond the ring is at least this far away, squared.
      double beyond = kInf;
      if (ci + r + 1 < gx) {
        const double d = std::max(0.0, x_after_[ci + r + 1] - px);
        beyond = std::min(beyond, d * d + gdy * gdy);
      }
      if (ci - r - 1 >= 0) {
        const double d = std::max(0.0, px - x_before_[ci - r - 1]);
        beyond = std::min(beyond, d * d + gdy * gdy);
      }
      if (cj + r + 1 < gy) {
        const double d = std::max(0.0, y_after_[cj + r + 1] - py);
        beyond = std::min(beyond, d * d + gdx * gdx);
      }
      if (cj - r - 1 >= 0) {
        const double d = std::max(0.0, py - y_before_[cj - r - 1]);
        beyond = std::min(beyond, d * d + gdx * gdx);
      }
      if (beyond == kInf) break;  // no cell left
      // The bound holds a margin far above the rounding of `beyond`.
      if (beyond > search.bound()) break;
    }
  }
  for (std::uint32_t i = grid_points_; i < points_.size(); ++i) search.Consider(i);
  return search.best();
}

std::uint32_t GridIndex::Scan(double px, double py) const {
  Search search(*this, px, py);
  for (std::uint32_t i = 0; i < points_.size(); ++i) search.Consider(i);
  return search.best();
}

}  // namespace pointtool
