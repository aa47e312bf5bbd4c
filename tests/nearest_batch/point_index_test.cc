// The index against every record tried in turn as the single query tries them, on records and
// queries spread in the ways hardest on an index.
#include "nearest_batch/point_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "spreads.h"
#include "support/case_name.h"

namespace pointtool {
namespace {

using testing::SpreadCase;

constexpr std::uint32_t kNone = PointIndex::kNone;

// The record the single query picks, by its place in `records`: the first whose distance is
// strictly least, passing over those whose squared distance is not finite.
std::uint32_t OneByOne(const std::vector<TablePoint>& records, double px, double py) {
  std::uint32_t best = kNone;
  double best_distance = 0;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const double dx = px - records[i].x;
    const double dy = py - records[i].y;
    const double sq = dx * dx + dy * dy;
    if (!std::isfinite(sq)) continue;
    const double d = std::sqrt(sq);
    if (best == kNone || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Each record's offset tells it apart: 5 per place, from 3.
std::vector<TablePoint> Records(const std::vector<std::pair<double, double>>& points) {
  std::vector<TablePoint> records;
  for (const auto& [x, y] : points) records.push_back({x, y, 3 + 5 * records.size()});
  return records;
}

std::string Describe(const TablePoint& p) {
  char text[100];
  std::snprintf(text, sizeof text, "%a,%a offset %llu", p.x, p.y,
                static_cast<unsigned long long>(p.offset));
  return text;
}

// The index picks for (px, py) the record that trying every record in turn picks, or none when
// that picks none.
void ExpectPicksAsOneByOne(const PointIndex& index, const std::vector<TablePoint>& records,
                           double px, double py) {
  const std::uint32_t want = OneByOne(records, px, py);
  const std::uint32_t got = index.Nearest(px, py);
  SCOPED_TRACE(::testing::Message() << std::hexfloat << "query " << px << "," << py);
  if (want == kNone) {
    EXPECT_EQ(got, kNone);
  } else {
    ASSERT_NE(got, kNone) << "want " << Describe(records[want]);
    EXPECT_EQ(Describe(index.point(got)), Describe(records[want]));
  }
}

class PointIndexSpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(PointIndexSpreadTest, PicksWhatTheSingleQueryPicks) {
  for (const int count : {3000, 40, 1}) {
    for (const unsigned seed : {1u, 2u}) {
      std::mt19937 rng(seed);
      const testing::Spread spread = GetParam().make(rng, count);
      const std::vector<TablePoint> records = Records(spread.records);
      for (const unsigned threads : {1u, 5u}) {
        SCOPED_TRACE(::testing::Message() << records.size() << " records, seed " << seed << ", "
                                          << threads << " threads");
        const PointIndex index(records, threads);
        std::set<std::pair<double, double>> distinct;
        for (const TablePoint& r : records) distinct.insert({r.x + 0.0, r.y + 0.0});
        EXPECT_EQ(index.size(), distinct.size());
        for (const auto& [px, py] : spread.queries) ExpectPicksAsOneByOne(index, records, px, py);
      }
    }
  }
}

TEST_P(PointIndexSpreadTest, PicksWhatTheSingleQueryPicksInALargeIndexBuiltOnManyThreads) {
  // Enough records for the top of the tree to be split on all threads at once.
  std::mt19937 rng(3);
  const testing::Spread spread = GetParam().make(rng, 150000);
  const std::vector<TablePoint> records = Records(spread.records);
  const PointIndex index(records, 6);
  const std::size_t stride = std::max<std::size_t>(1, spread.queries.size() / 40);
  for (std::size_t q = 0; q < spread.queries.size(); q += stride) {
    const auto& [px, py] = spread.queries[q];
    ExpectPicksAsOneByOne(index, records, px, py);
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, PointIndexSpreadTest, ::testing::ValuesIn(testing::Spreads()),
                         testing::NameByWhat());

TEST(PointIndexTest, AnswersNothingWithoutRecords) {
  const PointIndex index({}, 3);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.Nearest(121, 31), kNone);
}

TEST(PointIndexTest, KeepsTheFirstOfEqualRecordsWithItsOwnCoordinates) {
  // -0 and 0 are one coordinate; the first record's own signs are what it shows.
  const std::vector<TablePoint> records = {
      {5, 5, 1}, {-0.0, 0.0, 2}, {0.0, -0.0, 3}, {0.0, 0.0, 4}, {5, 5, 5}, {1e-300, 0, 6}};
  const PointIndex index(records, 2);
  EXPECT_EQ(index.size(), 3u);
  for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{-0.0, -0.0}, std::pair{1e-170, 0.0}}) {
    const std::uint32_t got = index.Nearest(px, py);
    ASSERT_NE(got, kNone);
    EXPECT_EQ(index.point(got).offset, 2u);
    EXPECT_TRUE(std::signbit(index.point(got).x));
    EXPECT_FALSE(std::signbit(index.point(got).y));
  }
  EXPECT_EQ(index.point(index.Nearest(6, 6)).offset, 1u);
}

TEST(PointIndexTest, BuildsOverManyRecordsOfFewCoordinates) {
  // Enough records that a node is split by sampling its keys, and only two values of each
  // coordinate among them: copies on a lattice, then points on two lines.
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 20000; ++i) points.push_back({121.0 + i % 2, 31.0 + i / 2 % 2});
  for (int i = 0; i < 20000; ++i) points.push_back({121.0 + i % 2, 31.0 + i * 1e-6});
  const std::vector<TablePoint> records = Records(points);
  for (const unsigned threads : {1u, 4u}) {
    const PointIndex index(records, threads);
    for (const auto& [px, py] : {std::pair{121.0, 31.0}, std::pair{122.3, 31.2}, std::pair{121.5, 31.01},
                                 std::pair{120.0, 30.0}, std::pair{121.9, 31.015}}) {
      const std::uint32_t got = index.Nearest(px, py);
      ASSERT_NE(got, kNone);
      EXPECT_EQ(Describe(index.point(got)), Describe(records[OneByOne(records, px, py)])) << px << "," << py;
    }
  }
}

}  // namespace
}  // namespace pointtool
