// The K nearest records on the plane: planted ties, copies and records at the limit, the
// single query's pick for K = 1, and every record tried in turn over spreads hard on an index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/metres_per_degree.h"
#include "nearest_batch/point_index.h"
#include "neighbours/neighbour_index.h"
#include "neighbours_test_util.h"
#include "spreads.h"
#include "support/case_name.h"

namespace pointtool {
namespace {

using testing::Describe;
using testing::EveryRecord;

// Stands for no limit on the distance, and also makes records whose coordinates are not finite.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the order of the answer, so comparing the result with a list of record numbers checks the
// order of ties as well as the choice.
std::vector<std::uint32_t> RecordsOf(const std::vector<Neighbour>& neighbours) {
  std::vector<std::uint32_t> records;
  for (const Neighbour& n : neighbours) records.push_back(n.record);
  return records;
}

// Starts from an empty vector because Find adds to what is already there; the result is then the
// answer to this one query alone.
std::vector<Neighbour> FindAll(const NeighbourIndex& index, Point p) {
  std::vector<Neighbour> out;
  index.Find(p, out);
  return out;
}

// The numbers in `want` are positions in `records`, nearest first. Coordinates are in degrees but
// `max_distance_m` is in metres, so the cases give their limits as multiples of kMpd.
struct PlantedCase {
  const char* what;
  std::vector<Point> records;
  Point query;
  std::size_t k;
  double max_distance_m;
  std::vector<std::uint32_t> want;
};

class PlanePlantedTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlanePlantedTest, FindsTheNearestInFileOrderOnTies) {
  const PlantedCase& c = GetParam();
  const NeighbourOptions options{c.k, c.max_distance_m, Metric::kPlane};
  // The index is built once with one thread and once with three; the answer must not depend on how
  // the building was shared out.
  for (const unsigned threads : {1u, 3u}) {
    const NeighbourIndex index(c.records, options, threads);
    const std::vector<Neighbour> got = FindAll(index, c.query);
    EXPECT_EQ(RecordsOf(got), c.want);
    // The list in the case checks the choice and the order; trying every record with the same
    // options checks the rest of what Describe shows of each neighbour.
    EXPECT_EQ(Describe(got), Describe(EveryRecord(c.records, c.query, options)));
  }
}

// The distance in metres of one unit on the plane. A record at (1, 0) lies exactly this far from
// (0, 0), so a case can put its limit on a record with no rounding between them.
const double kMpd = MetresPerDegree;

// In the case of ties across the k-th, record 2 is at distance 1 and records 0, 1, 3 and 4 are all
// at 3, so with k = 3 the two places left go to 0 and 1. In the last case the query is (-1e300,
// 0): differences of 1e300 or more overflow when squared, while record 4 is 1e150 away, whose
// square, 1e300, is still finite, so it is found after the copy at distance 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanePlantedTest,
    ::testing::Values(
        PlantedCase{"three copies of a point all count", {{2, 2}, {1, 1}, {1, 1}, {1, 1}}, {0, 0}, 3, kInf, {1, 2, 3}},
        PlantedCase{"copies beyond k are the later ones", {{1, 1}, {1, 1}, {1, 1}}, {0, 0}, 2, kInf, {0, 1}},
        PlantedCase{"equal distances in file order",
                    {{0, -1}, {-1, 0}, {0.5, 0}, {1, 0}, {0, 1}}, {0, 0}, 3, kInf, {2, 0, 1}},
        PlantedCase{"ties across the k-th are cut in file order",
                    {{3, 0}, {0, 3}, {1, 0}, {0, -3}, {-3, 0}, {4, 0}}, {0, 0}, 3, kInf, {2, 0, 1}},
        PlantedCase{"many ties on a lattice",
                    {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {0, 0}, {2, 0}, {0, 0}}, {0, 0}, 4, kInf, {4, 6, 0, 1}},
        PlantedCase{"a record exactly at the limit is in", {{2, 0}, {1, 0}, {0, 1.5}}, {0, 0}, 5, kMpd, {1}},
        PlantedCase{"the limit just below a record leaves it out",
                    {{2, 0}, {1, 0}}, {0, 0}, 5, std::nextafter(kMpd, 0.0), {}},
        PlantedCase{"the limit at two tied records takes both",
                    {{0, 2}, {3, 0}, {2, 0}, {0, -2}}, {0, 0}, 5, 2 * kMpd, {0, 2, 3}},
        PlantedCase{"a limit of 0 takes records on the point", {{1, 0}, {5, 5}, {0, 0}, {5, 5}}, {5, 5}, 5, 0, {1, 3}},
        PlantedCase{"a negative limit takes none", {{5, 5}}, {5, 5}, 5, -1, {}},
        PlantedCase{"a limit of NaN takes none", {{5, 5}}, {5, 5}, 5, kNaN, {}},
        PlantedCase{"k of 0 takes none", {{5, 5}}, {5, 5}, 0, kInf, {}},
        PlantedCase{"k beyond the records takes them all", {{3, 3}, {1, 1}, {2, 2}}, {0, 0}, 10, kInf, {1, 2, 0}},
        PlantedCase{"records not finite are never found and the rest keep their indices",
                    {{kNaN, 0}, {2, 2}, {kInf, 1}, {1, 1}, {0, -kInf}}, {0, 0}, 5, kInf, {3, 1}},
        PlantedCase{"records at no finite distance are never found",
                    {{1e300, 0}, {-1e300, 0}, {0, 1e300}, {1, 1}, {-1e300, 1e150}}, {-1e300, 0}, 5, kInf, {1, 4}}),
    testing::NameByWhat());

TEST(PlaneNeighboursTest, ShowsDistanceBearingAndWordAsTheSingleQuery) {
  // These coordinates are exact in binary, so records 3 to 6 are truly tied at distance 1 from P.
  // Record 1 is about 0.56 away and record 0 about 1.41, which gives the order 2, 1, 3, 4, 5, 6,
  // 0.
  const std::vector<Point> records = {{120, 30}, {121.5, 31.25}, {121, 31}, {121, 32}, {120, 31}, {121, 30}, {122, 31}};
  const NeighbourIndex index(records, {records.size(), kInf, Metric::kPlane});
  const Point p{121, 31};
  // A bearing of NaN means that none is expected. Bearings run clockwise from north: record 1 lies
  // 0.5 east and 0.25 north, giving about 63.4 degrees and the word east, as the eastward part is
  // the larger.
  struct Want {
    std::uint32_t record;
    double bearing;
    Direction direction;
  };
  // Records at equal distance in file order; on P no bearing and no word; on a diagonal none.
  const std::vector<Want> wants = {{2, kNaN, Direction::kNone},      {1, std::atan2(0.5, 0.25) * 180 / std::numbers::pi, Direction::kEast},
                                   {3, 0, Direction::kNorth},        {4, 270, Direction::kWest},
                                   {5, 180, Direction::kSouth},      {6, 90, Direction::kEast},
                                   {0, 225, Direction::kNone}};
  const std::vector<Neighbour> got = FindAll(index, p);
  // Stops the test here on a wrong count, since the loop below indexes `got` by the places in
  // `wants`.
  ASSERT_EQ(got.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].record, wants[i].record);
    EXPECT_EQ(got[i].distance_m, PlaneDistance(p, records[wants[i].record]) * MetresPerDegree);
    // NaN equals nothing, itself included, so it needs a check of its own.
    if (std::isnan(wants[i].bearing)) {
      EXPECT_TRUE(std::isnan(got[i].bearing_deg));
    } else {
      EXPECT_DOUBLE_EQ(got[i].bearing_deg, wants[i].bearing);
    }
    EXPECT_EQ(got[i].direction, wants[i].direction);
    EXPECT_EQ(got[i].direction, DirectionFrom(p, records[wants[i].record]));
  }
}

TEST(PlaneNeighboursTest, AnswersNothingWithoutRecords) {
  const NeighbourIndex index({}, {3, kInf, Metric::kPlane});
  EXPECT_TRUE(FindAll(index, {1, 2}).empty());
  // The index can be given records and still hold none: the only one here has a NaN coordinate,
  // and size() must not count it.
  const NeighbourIndex none_finite({{kNaN, 1}}, {3, kInf, Metric::kPlane});
  EXPECT_EQ(none_finite.size(), 0u);
  EXPECT_TRUE(FindAll(none_finite, {1, 2}).empty());
}

TEST(PlaneNeighboursTest, AppendsToWhatTheCallerHolds) {
  const NeighbourIndex index({{1, 1}, {2, 2}}, {1, kInf, Metric::kPlane});
  // The vector already holds as many entries as k allows. Find must still add its own one, so k
  // limits what a call adds and not the length of the vector.
  std::vector<Neighbour> out = {{7, 1, 2, Direction::kEast}};
  index.Find({2, 2}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].record, 7u);
  EXPECT_EQ(out[1].record, 1u);
}

// Records on a small lattice with copies, and queries on and between its points: most distances
// tie with others, many exactly at the limits tried.
TEST(PlaneNeighboursTest, MatchesEveryRecordOnALatticeOfTies) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> cell(-6, 6);
  std::vector<Point> records;
  // Steps of 0.5 from -3 to 3 give 13 by 13, or 169 places, for 400 records, so copies are
  // certain. The steps are exact in binary, which keeps equal distances equal.
  for (int i = 0; i < 400; ++i) records.push_back({cell(rng) * 0.5, cell(rng) * 0.5});
  for (const std::size_t k : {1u, 2u, 7u, 30u}) {
    // A limit of 0 leaves just the copies lying on the query, and the root of 2 is the distance of
    // a record one unit away along both axes.
    for (const double limit : {kInf, 1.5 * kMpd, std::sqrt(2.0) * kMpd, 0.0}) {
      const NeighbourOptions options{k, limit, Metric::kPlane};
      const NeighbourIndex index(records, options, 2);
      for (int q = 0; q < 150; ++q) {
        const Point p{cell(rng) * 0.25, cell(rng) * 0.25};
        SCOPED_TRACE(::testing::Message() << "k " << k << " limit " << limit << " query " << p.x << "," << p.y);
        ASSERT_EQ(Describe(FindAll(index, p)), Describe(EveryRecord(records, p, options)));
      }
    }
  }
}

// Keeps the order, so a record's number is still its place in the spread.
std::vector<Point> PointsOf(const std::vector<std::pair<double, double>>& pairs) {
  std::vector<Point> points;
  for (const auto& [x, y] : pairs) points.push_back({x, y});
  return points;
}

class PlaneSpreadTest : public ::testing::TestWithParam<testing::SpreadCase> {};

// K = 1 without a limit: the record PointIndex picks, which is the single query's pick.
TEST_P(PlaneSpreadTest, PicksWhatTheSingleQueryPicksForOne) {
  for (const int count : {3000, 40, 1}) {
    // Seeded afresh for each count, so the spread for 40 records is the same whether or not the
    // 3000 came before it.
    std::mt19937 rng(7);
    const testing::Spread spread = GetParam().make(rng, count);
    const std::vector<Point> records = PointsOf(spread.records);
    std::vector<TablePoint> table;
    // The third value is the table's size before the new row goes in, that is the record's own
    // position: 0, 1, 2 and so on. It is what ties a pick of PointIndex back to a record below.
    for (const Point& r : records) table.push_back({r.x, r.y, table.size()});
    const PointIndex single(table, 1);
    const NeighbourIndex index(records, {1, kInf, Metric::kPlane}, 2);
    for (const auto& [px, py] : spread.queries) {
      // Hexadecimal floats show every bit of the query, so a failing one can be typed in again
      // exactly.
      SCOPED_TRACE(::testing::Message() << std::hexfloat << count << " records, query " << px << "," << py);
      const std::uint32_t want = single.Nearest(px, py);
      const std::vector<Neighbour> got = FindAll(index, {px, py});
      if (want == PointIndex::kNone) {
        EXPECT_TRUE(got.empty());
      } else {
        ASSERT_EQ(got.size(), 1u);
        // Nearest answers with a place inside the PointIndex; the offset stored there is the
        // record number to compare.
        EXPECT_EQ(got[0].record, single.point(want).offset);
      }
    }
  }
}

TEST_P(PlaneSpreadTest, MatchesEveryRecordForSeveralWithinALimit) {
  std::mt19937 rng(8);
  const testing::Spread spread = GetParam().make(rng, 2000);
  const std::vector<Point> records = PointsOf(spread.records);
  for (const std::size_t k : {2u, 10u}) {
    const NeighbourIndex unlimited(records, {k, kInf, Metric::kPlane});
    std::size_t q = 0;
    for (const auto& [px, py] : spread.queries) {
      const Point p{px, py};
      SCOPED_TRACE(::testing::Message() << std::hexfloat << "k " << k << " query " << px << "," << py);
      const std::vector<Neighbour> all = FindAll(unlimited, p);
      ASSERT_EQ(Describe(all), Describe(EveryRecord(records, p, {k, kInf, Metric::kPlane})));
      // A limit exactly at one of the distances found, every few queries.
      if (all.empty() || q++ % 8 != 0) continue;
      // The limit is a distance the index itself reported, so the record it came from lies right
      // on the edge and must stay in. With ten found it is that of the sixth. The limit is fixed
      // when an index is built, so each one tried needs a new index, hence one query in eight.
      const NeighbourOptions limited{k, all[all.size() / 2].distance_m, Metric::kPlane};
      const NeighbourIndex index(records, limited);
      ASSERT_EQ(Describe(FindAll(index, p)), Describe(EveryRecord(records, p, limited)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, PlaneSpreadTest, ::testing::ValuesIn(testing::Spreads()), testing::NameByWhat());

}  // namespace
}  // namespace pointtool
