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
  // runs 8 bytes a record, 12 more where there are copies; keeps `ids`, and where there are
  // copies 4 bytes a point more.
  CopyGroups(const std::vector<Point>& points, std::vector<std::uint32_t> ids, unsigned threads = 1);

  // Whether some point has more than one record.
  bool any() const { return !begin_.empty(); }
  std::size_t size() const { return any() ? begin_.size() - 1 : records_.size(); }
  // The records of point g, in file order; the first is where the point is read from.
  std::span<const std::uint32_t> records(std::size_t g) const {
    return any() ? std::span<const std::uint32_t>(records_.data() + begin_[g], records_.data() + begin_[g + 1])
                 : std::span<const std::uint32_t>(records_.data() + g, 1);
  }
  std::uint32_t first(std::size_t g) const { return records_[any() ? begin_[g] : g]; }
  std::size_t copies(std::size_t g) const { return any() ? begin_[g + 1] - begin_[g] : 1; }

 private:
  // Where each point's records begin, and where all end; empty where no point has copies, and
  // then point g is record g.
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> records_;  // by point, each point's in file order
};

}  // namespace pointtool::spatial
