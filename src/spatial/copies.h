// Copies of one point kept once. A tree over the distinct points of a file costs the same
// however often a point repeats, where one over every record would offer a query each copy in
// turn; the records behind each distinct point are kept in file order beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/point.h"

namespace pointtool::spatial {

// The records of each distinct point, the points numbered in the order of their first record.
class CopyGroups {
 public:
  CopyGroups() = default;

  // Groups the records points[ids[j]], j < ids.size() < 2^32 - 1, ids increasing (the file
  // order): records whose coordinates are equal bit for bit are one point (so 0 and -0 are two,
  // which a direction can tell apart). Costs O(n) time on up to `threads` threads, and while it
  // runs 12 to 20 bytes a record; keeps 8.
  CopyGroups(const std::vector<Point>& points, const std::vector<std::uint32_t>& ids, unsigned threads = 1);

  std::size_t size() const { return begin_.empty() ? 0 : begin_.size() - 1; }
  // The records of point g, in file order; the first is where the point is read from.
  std::span<const std::uint32_t> records(std::size_t g) const {
    return {records_.data() + begin_[g], records_.data() + begin_[g + 1]};
  }
  std::uint32_t first(std::size_t g) const { return records_[begin_[g]]; }
  std::size_t copies(std::size_t g) const { return begin_[g + 1] - begin_[g]; }

 private:
  std::vector<std::uint32_t> begin_;    // where each point's records begin, and where all end
  std::vector<std::uint32_t> records_;  // by point, each point's in file order
};

}  // namespace pointtool::spatial
