#include "nearest_batch/query_order.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <numeric>
#include <utility>

#include "platform/parallel_for.h"

namespace pointtool {
namespace {

// Queries that a thread orders between two polls of the progress, and the fewest in a part.
constexpr std::size_t kQueriesPerPoll = 4096;

}  // namespace

Error OrderBySpace(const PointIndex& index, const std::vector<TablePoint>& queries,
                   std::size_t first, std::size_t last, unsigned threads,
                   const Progress& progress, std::vector<std::uint32_t>& keys,
                   std::vector<std::uint32_t>& order) {
  const std::size_t n = last - first;
  order.resize(n);
  const std::uint32_t leaves = index.leaves();
  const std::size_t groups = std::min<std::size_t>(leaves, kOrderGroups);
  const int shift = std::countr_zero(static_cast<std::uint32_t>(leaves / groups));  // powers of 2
  // Each part of the queries counts its own, then puts its own where the counts say; a few
  // parts a thread, so that a thread held up holds up little.
  const std::size_t parts =
      std::clamp<std::size_t>(n / kQueriesPerPoll, 1, std::size_t{std::max(threads, 1u)} * 4);
  const std::size_t part_size = (n + parts - 1) / parts;
  std::vector<std::uint32_t> counts(parts * groups, 0);  // by part, then group
  std::atomic<bool> cancelled{false};
  auto each_part = [&](const auto& body) {
    ParallelFor(threads, parts, 1, [&](std::size_t part, std::size_t) {
      const std::size_t part_last = std::min(last, first + (part + 1) * part_size);
      for (std::size_t i = first + part * part_size; i < part_last;) {
        if (cancelled.load(std::memory_order_relaxed) || progress.Cancelled()) {
          cancelled = true;
          return;
        }
        const std::size_t end = std::min(part_last, i + kQueriesPerPoll);
        body(&counts[part * groups], i, end);
        i = end;
      }
    });
    return cancelled.load() ? Error(ErrorCode::kCancelled) : Error();
  };
  if (Error error = each_part([&](std::uint32_t* count, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          keys[i] = index.StartLeaf(queries[i].x, queries[i].y) >> shift;
          ++count[keys[i]];
        }
      })) {
    return error;
  }
  // Where each group begins, then where each part's queries of each group go.
  std::vector<std::uint32_t> next(groups, 0);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::uint32_t* count = &counts[part * groups];
    for (std::size_t g = 0; g < groups; ++g) next[g] += count[g];
  }
  std::exclusive_scan(next.begin(), next.end(), next.begin(), std::uint32_t{0});
  for (std::size_t part = 0; part < parts; ++part) {
    std::uint32_t* count = &counts[part * groups];
    for (std::size_t g = 0; g < groups; ++g) next[g] += std::exchange(count[g], next[g]);
  }
  return each_part([&](std::uint32_t* at, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      order[at[keys[i]]++] = static_cast<std::uint32_t>(i - first);
    }
  });
}

}  // namespace pointtool
