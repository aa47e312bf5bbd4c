// The order in which the batch answers its queries: every query of the stretch once, by the
// group of leaves where its search starts, those of one group in file order.
#include "nearest_batch/query_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "nearest_batch/point_index.h"

namespace pointtool {
namespace {

constexpr std::uint32_t kUntouched = 0xDEADBEEF;

// `count` points, most in the records' box, some on its edges and far outside it.
std::vector<TablePoint> Points(std::mt19937& rng, std::size_t count) {
  std::uniform_real_distribution<double> x(100, 130), y(20, 50);
  std::vector<TablePoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    switch (i % 50) {
      case 0: points.push_back({1e15, -1e15, i}); break;
      case 1: points.push_back({100, y(rng), i}); break;
      default: points.push_back({x(rng), y(rng), i}); break;
    }
  }
  return points;
}

struct OrderCase {
  const char* what;
  std::size_t records, queries, first, last;
  unsigned threads;
};

TEST(OrderBySpaceTest, PutsEveryQueryOnceByItsGroupOfStartLeavesAndInFileOrderWithinIt) {
  const OrderCase cases[] = {
      {"a tree of one leaf", 10, 300, 0, 300, 3},
      {"a group per leaf, a part per thread", 20000, 9000, 0, 9000, 2},
      {"a group per leaf, many parts", 20000, 60000, 0, 60000, 4},
      {"groups of leaves, a stretch within the queries", 200000, 50000, 7, 40007, 6},
      {"groups of leaves, one thread", 200000, 30000, 100, 30000, 1},
      {"no query", 20000, 10, 4, 4, 4},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(7);
    const PointIndex index(Points(rng, c.records), 4);
    const std::vector<TablePoint> queries = Points(rng, c.queries);
    // The order wanted, from the start leaves alone.
    const std::size_t leaves = index.leaves();
    const std::size_t per_group = leaves / std::min(leaves, kOrderGroups);
    std::vector<std::uint32_t> want(c.last - c.first);
    std::iota(want.begin(), want.end(), 0);
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
      const TablePoint& p = queries[c.first + a];
      const TablePoint& q = queries[c.first + b];
      return index.StartLeaf(p.x, p.y) / per_group < index.StartLeaf(q.x, q.y) / per_group;
    });
    if (c.records > 10 && c.last > c.first) {
      ASSERT_FALSE(std::is_sorted(want.begin(), want.end()));  // the case orders something
    }

    std::vector<std::uint32_t> keys(c.queries, kUntouched), order{1, 2, 3};
    ASSERT_FALSE(
        OrderBySpace(index, queries, c.first, c.last, c.threads, NoProgress(), keys, order));
    EXPECT_EQ(order, want);
    // Only the stretch's keys are used: the batch keeps the answers of the others there.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i < c.first || i >= c.last) {
        ASSERT_EQ(keys[i], kUntouched) << i;
      }
    }
  }
}

TEST(OrderBySpaceTest, StopsWhenCancelled) {
  class Stopped final : public Progress {
   public:
    bool Cancelled() const override { return true; }
  };
  std::mt19937 rng(1);
  const PointIndex index(Points(rng, 1000), 2);
  const std::vector<TablePoint> queries = Points(rng, 20000);
  std::vector<std::uint32_t> keys(queries.size()), order;
  EXPECT_TRUE(OrderBySpace(index, queries, 0, queries.size(), 3, Stopped(), keys, order)
                  .Is(ErrorCode::kCancelled));
}

}  // namespace
}  // namespace pointtool
