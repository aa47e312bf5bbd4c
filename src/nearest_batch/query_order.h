// The order in which the batch answers its queries: by where their searches start in the index,
// so that queries answered one after another read the same few leaves and nodes, still in the
// cache, rather than each a random part of an index far larger than the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// The most groups of leaves by which OrderBySpace orders queries.
constexpr std::size_t kOrderGroups = std::size_t{1} << 12;

// Sets order to the indices [first, last) of `queries` (finite points; fewer than 2^32 of
// them), less `first`, sorted by the group of neighbouring leaves of `index` in which each one's
// search starts (StartLeaf()): groups of leaves() / G leaves, G = min(leaves(), kOrderGroups),
// the groups in the order of their leaves, and the queries of a group in file order. Few enough
// groups that counting them is cheap, and enough that the leaves of one stay in the cache. A
// counting sort on up to `threads` threads, in time linear in the queries; uses keys[first,
// last) (keys holds at least `last` entries, and no other entry is touched) for each query's
// group, and about 64 kB per thread more. Polls `progress` every few thousand queries and
// returns kCancelled once it is cancelled (order is then of no use); success otherwise.
Error OrderBySpace(const PointIndex& index, const std::vector<TablePoint>& queries,
                   std::size_t first, std::size_t last, unsigned threads,
                   const Progress& progress, std::vector<std::uint32_t>& keys,
                   std::vector<std::uint32_t>& order);

}  // namespace pointtool
