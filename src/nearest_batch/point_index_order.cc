// Where the queries of PointIndex start, for callers that order their queries by it.
#include "nearest_batch/point_index.h"

namespace pointtool {

std::uint32_t PointIndex::StartLeaf(double px, double py) const {
  if (points_.empty()) return 0;
  return starts_.LeafOf({px, py}) - tree_.inner_nodes();  // the root, a tree of one leaf, is leaf 0
}

std::uint32_t PointIndex::leaves() const { return tree_.inner_nodes() + 1; }

}  // namespace pointtool
