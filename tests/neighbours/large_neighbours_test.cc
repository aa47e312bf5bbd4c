// The K nearest over files large enough that the index splits its top levels on several threads
// and searches from a table of start cells: every record tried in turn over spreads that are hard
// on a median split (copies of one point, points in file order along a line, a cluster with
// records far from it), queries inside and far outside the records, on the plane and on the
// ellipsoid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "neighbours/neighbour_index.h"
#include "neighbours_test_util.h"
#include "support/case_name.h"

namespace pointtool {
namespace {

using testing::Describe;
using testing::EveryRecord;

constexpr double kInf = std::numeric_limits<double>::infinity();
// More than twice the records that the index splits on one thread.
constexpr int kRecords = 140000;

double Uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

struct LargeCase {
  const char* what;
  Point (*record)(std::mt19937& rng, int i);
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.what; }

const LargeCase kLarge[] = {
    {"world wide", [](std::mt19937& rng, int) { return Point{Uniform(rng, -180, 180), Uniform(rng, -90, 90)}; }},
    {"copies of one point", [](std::mt19937&, int) { return Point{121.5, 31.25}; }},
    {"a few points many times",
     [](std::mt19937& rng, int) {
       return Point{std::uniform_int_distribution<int>(0, 3)(rng) * 0.5, std::uniform_int_distribution<int>(0, 2)(rng) * 0.5};
     }},
    {"along a meridian in file order", [](std::mt19937&, int i) { return Point{10, -80 + 160.0 * i / kRecords}; }},
    {"one diagonal, each point twice",
     [](std::mt19937&, int i) {
       const double f = static_cast<double>(i / 2) / (kRecords / 2);
       return Point{100 + 30 * f, 20 + 30 * f};
     }},
    {"a city and a few far away",
     [](std::mt19937& rng, int i) {
       if (i % 10007 == 0) return Point{Uniform(rng, -180, 180), Uniform(rng, -90, 90)};
       return Point{121.27 + Uniform(rng, 0, 0.4), 31.03 + Uniform(rng, 0, 0.4)};
     }},
};

class LargeNeighboursTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeNeighboursTest, MatchesEveryRecordOnManyThreads) {
  std::mt19937 rng(5);
  std::vector<Point> records;
  for (int i = 0; i < kRecords; ++i) records.push_back(GetParam().record(rng, i));
  std::vector<Point> queries = {records[0], records[kRecords / 2], {-179.9, 89.9}, {0, 0}, {179, -45}};
  for (int i = 0; i < 15; ++i) queries.push_back(GetParam().record(rng, i + 1));
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    const NeighbourOptions options{10, kInf, metric};
    const NeighbourIndex index(records, options, 8);
    // The geodesic reference tries every record with GeographicLib: a few queries only.
    const std::size_t count = metric == Metric::kPlane ? queries.size() : 4;
    for (std::size_t q = 0; q < count; ++q) {
      const Point p = queries[q];
      SCOPED_TRACE(::testing::Message() << std::hexfloat << "metric " << static_cast<int>(metric) << " query "
                                        << p.x << "," << p.y);
      std::vector<Neighbour> got;
      index.Find(p, got);
      ASSERT_EQ(Describe(got), Describe(EveryRecord(records, p, options)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, LargeNeighboursTest, ::testing::ValuesIn(kLarge), testing::NameByWhat());

}  // namespace
}  // namespace pointtool
