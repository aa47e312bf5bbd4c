#include "nearest_batch/point_index.h"

#include <cmath>
#include <limits>

#include <nanoflann.hpp>

namespace pointtool {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The points in the tree as nanoflann sees them: all of them, or those listed in `inliers`.
struct Cloud {
  const std::vector<TablePoint>& points;
  const std::vector<std::uint32_t>& inliers;
  bool all;
  std::size_t kdtree_get_point_count() const { return all ? points.size() : inliers.size(); }
  double kdtree_get_pt(std::uint32_t i, std::size_t dim) const {
    const TablePoint& p = points[all ? i : inliers[i]];
    return dim == 0 ? p.x : p.y;
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

// Coordinates up to this size keep every sum of squares in the tree far from overflow. Points
// beyond it are checked one by one with every query, and a query beyond it checks every point.
constexpr double kTreeLimit = 1e100;

bool InTreeRange(double x, double y) { return std::fabs(x) <= kTreeLimit && std::fabs(y) <= kTreeLimit; }

// Candidates are taken up to a squared distance a little above the best so far: the tree's
// bounds are rounded in its own way, and squared distances a few units in the last place apart
// can share one distance after the square root, where the first in the file must win.
constexpr double kMargin = 1e-9;

// A nanoflann result set that keeps the query's answer: each candidate's distance computed as
// the single query computes it, compared as it compares them, the lower index on a tie.
class ExactNearest {
 public:
  ExactNearest(const std::vector<TablePoint>& points, double px, double py)
      : points_(points), px_(px), py_(py) {}

  bool full() const { return true; }
  double worstDist() const { return bound_; }

  // `index` counts among the points of the tree.
  bool addPoint(double /*tree_distance*/, std::uint32_t index) {
    Consider(map_ != nullptr ? (*map_)[index] : index);
    return true;
  }
  void MapThrough(const std::vector<std::uint32_t>* map) { map_ = map; }

  void Consider(std::uint32_t index) {
    const TablePoint& p = points_[index];
    const double dx = px_ - p.x;
    const double dy = py_ - p.y;
    const double sq = dx * dx + dy * dy;
    if (!(sq <= std::numeric_limits<double>::max())) return;  // infinitely far: never picked
    const double d = std::sqrt(sq);
    if (best_ == kNone || d < best_distance_) {
      best_ = index;
      best_distance_ = d;
      best_sq_ = sq;
      bound_ = sq + sq * kMargin + std::numeric_limits<double>::min();
    } else if (d == best_distance_ && index < best_) {
      best_ = index;
    }
  }

  std::uint32_t best() const { return best_; }
  double best_sq() const { return best_sq_; }

 private:
  const std::vector<TablePoint>& points_;
  const double px_, py_;
  const std::vector<std::uint32_t>* map_ = nullptr;
  std::uint32_t best_ = kNone;
  double best_distance_ = 0;
  double best_sq_ = 0;
  double bound_ = std::numeric_limits<double>::infinity();
};

}  // namespace

struct PointIndex::Tree {
  using Kd = nanoflann::KDTreeSingleIndexAdaptor<
      nanoflann::L2_Simple_Adaptor<double, Cloud, double, std::uint32_t>, Cloud, 2, std::uint32_t>;
  Tree(const std::vector<TablePoint>& points, std::vector<std::uint32_t> inliers_in,
       std::vector<std::uint32_t> outliers_in, bool all)
      : inliers(std::move(inliers_in)),
        outliers(std::move(outliers_in)),
        cloud{points, inliers, all},
        kd(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16)) {
    if (cloud.kdtree_get_point_count() > 0) kd.buildIndex();
  }
  std::vector<std::uint32_t> inliers;   // when not all points are in the tree
  std::vector<std::uint32_t> outliers;  // the others
  Cloud cloud;
  Kd kd;
};

namespace {

// Splits the points into those the tree holds and the others. Both lists stay empty when the
// tree holds all.
void SplitByRange(const std::vector<TablePoint>& points, std::vector<std::uint32_t>& inliers,
                  std::vector<std::uint32_t>& outliers) {
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (!InTreeRange(points[i].x, points[i].y)) outliers.push_back(i);
  }
  if (outliers.empty()) return;
  inliers.reserve(points.size() - outliers.size());
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (InTreeRange(points[i].x, points[i].y)) inliers.push_back(i);
  }
}

std::unique_ptr<PointIndex::Tree> MakeTree(const std::vector<TablePoint>& points) {
  std::vector<std::uint32_t> inliers, outliers;
  SplitByRange(points, inliers, outliers);
  const bool all = outliers.empty();
  return std::make_unique<PointIndex::Tree>(points, std::move(inliers), std::move(outliers), all);
}

}  // namespace

PointIndex::PointIndex(const std::vector<TablePoint>& points)
    : points_(points), tree_(MakeTree(points)) {}

PointIndex::~PointIndex() = default;

std::uint32_t PointIndex::Nearest(double px, double py) const {
  if (points_.empty()) return kNone;
  if (!InTreeRange(px, py)) return Scan(px, py);
  ExactNearest result(points_, px, py);
  if (tree_->cloud.kdtree_get_point_count() > 0) {
    if (!tree_->cloud.all) result.MapThrough(&tree_->inliers);
    const double query[2] = {px, py};
    tree_->kd.findNeighbors(result, query, nanoflann::SearchParams());
    result.MapThrough(nullptr);
  }
  for (const std::uint32_t i : tree_->outliers) result.Consider(i);
  return result.best();
}

std::uint32_t PointIndex::Scan(double px, double py) const {
  ExactNearest result(points_, px, py);
  for (std::uint32_t i = 0; i < points_.size(); ++i) result.Consider(i);
  return result.best();
}

}  // namespace pointtool
