// The K nearest where most records are copies of a few points: every record tried in turn, with
// K below, at and beyond the number of distinct points, ties at equal distances in file order,
// with and without a limit, on the plane and on the ellipsoid.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "neighbours/neighbour_index.h"
#include "neighbours_test_util.h"

namespace pointtool {
namespace {

using testing::Describe;
using testing::EveryRecord;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Four points one degree from (0, 0), each copied tens of thousands of times in a shuffled file
// order, and three points once; each record's point by its number in `points`.
struct Copied {
  std::vector<Point> points = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.5, 0.5}, {3, 3}, {-2, 0.25}};
  std::vector<int> which;
  std::vector<Point> records;

  Copied() {
    std::mt19937 rng(11);
    for (int i = 0; i < 300000; ++i) which.push_back(std::uniform_int_distribution<int>(0, 3)(rng));
    which.insert(which.begin() + 7, 4);
    which.insert(which.begin() + 9000, 5);
    which.push_back(6);
    for (const int w : which) records.push_back(points[w]);
  }

  // Every record tried in turn, as EveryRecord does, with each point's distance found once.
  std::vector<Neighbour> Every(Point p, double limit, Metric metric) const {
    std::vector<double> key(points.size(), -1);
    for (const Neighbour& n : EveryRecord(points, p, {points.size(), limit, metric})) key[n.record] = n.distance_m;
    std::vector<Neighbour> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (key[which[i]] >= 0) out.push_back({static_cast<std::uint32_t>(i), key[which[i]], 0, Direction::kNone});
    }
    std::stable_sort(out.begin(), out.end(), [](const Neighbour& a, const Neighbour& b) { return a.distance_m < b.distance_m; });
    return out;
  }
};

TEST(CopiesNeighboursTest, MatchesEveryRecordWhateverTheCopies) {
  const Copied copied;
  std::vector<Point> queries = {{0, 0}, {0.5, 0}, {1, 0}, {0.2, 0.9}, {-1, -1}, {2, 2}, {10, 10}};
  std::mt19937 rng(3);
  for (int i = 0; i < 5; ++i) {
    queries.push_back({std::uniform_real_distribution<double>(-2, 2)(rng), std::uniform_real_distribution<double>(-2, 2)(rng)});
  }
  // 9 and 20 beyond the 7 distinct points.
  const std::size_t ks[] = {1, 3, 9, 20};
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    for (const double limit : {kInf, 150000.0}) {
      std::vector<NeighbourIndex> indexes;
      for (const std::size_t k : ks) indexes.emplace_back(copied.records, NeighbourOptions{k, limit, metric}, 3);
      for (const Point& p : queries) {
        const std::vector<Neighbour> all = copied.Every(p, limit, metric);
        for (const NeighbourIndex& index : indexes) {
          std::vector<Neighbour> got;
          index.Find(p, got);
          const std::size_t k = index.options().k;
          const std::vector<Neighbour> want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(k, all.size())));
          ASSERT_EQ(Describe(got), Describe(want))
              << "metric " << static_cast<int>(metric) << ", limit " << limit << ", k " << k << ", at "
              << p.x << " " << p.y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pointtool
