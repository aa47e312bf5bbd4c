#include "spatial/copies.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "spatial/split_mix.h"

namespace pointtool::spatial {
namespace {

std::uint64_t HashOf(const Point& p) {
  return SplitMix64(std::bit_cast<std::uint64_t>(p.x) ^ SplitMix64(std::bit_cast<std::uint64_t>(p.y)));
}

bool SameBits(const Point& a, const Point& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

}  // namespace

CopyGroups::CopyGroups(const std::vector<Point>& points, const std::vector<std::uint32_t>& ids) {
  const std::size_t n = ids.size();
  // Open addressing: a slot holds a point's number + 1, 0 when empty; at most half are taken.
  const std::size_t mask = std::bit_ceil(std::max<std::size_t>(2 * n, 2)) - 1;
  std::vector<std::uint32_t> slots(mask + 1, 0);
  std::vector<std::uint32_t> group_of(n);
  std::vector<std::uint32_t> leaders;  // per point, its first record's j
  // The slots of the records a little ahead are fetched while this one is looked up.
  constexpr std::size_t kAhead = 8;
  for (std::size_t j = 0; j < n; ++j) {
    if (j + kAhead < n) __builtin_prefetch(&slots[HashOf(points[ids[j + kAhead]]) & mask]);
    const Point& p = points[ids[j]];
    std::size_t s = HashOf(p) & mask;
    while (slots[s] != 0 && !SameBits(points[ids[leaders[slots[s] - 1]]], p)) s = (s + 1) & mask;
    if (slots[s] == 0) {
      leaders.push_back(static_cast<std::uint32_t>(j));
      slots[s] = static_cast<std::uint32_t>(leaders.size());
    }
    group_of[j] = slots[s] - 1;
  }
  begin_.assign(leaders.size() + 1, 0);
  for (const std::uint32_t g : group_of) ++begin_[g + 1];
  std::partial_sum(begin_.begin(), begin_.end(), begin_.begin());
  records_.resize(n);
  std::vector<std::uint32_t> next(begin_.begin(), begin_.end() - 1);
  for (std::size_t j = 0; j < n; ++j) records_[next[group_of[j]]++] = ids[j];
}

}  // namespace pointtool::spatial
