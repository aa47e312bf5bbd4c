// The K-nearest index as it was before it held copies of one point once, kept as the baseline
// of the spread bench: a k-d tree over every record, so that a query near many copies of one
// point offers each copy in turn.
#pragma once

#include <memory>
#include <vector>

#include "geometry/point.h"
#include "neighbours/neighbour_index.h"

namespace pointtool {

class BaselineNeighbourIndex {
 public:
  BaselineNeighbourIndex(std::vector<Point> records, const NeighbourOptions& options, unsigned threads = 1);
  ~BaselineNeighbourIndex();
  BaselineNeighbourIndex(BaselineNeighbourIndex&&) noexcept;
  BaselineNeighbourIndex& operator=(BaselineNeighbourIndex&&) noexcept;

  // As NeighbourIndex::Find.
  void Find(Point p, std::vector<Neighbour>& out) const;
  const NeighbourOptions& options() const;
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pointtool
