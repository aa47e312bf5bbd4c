#include "segment/foot.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/case_name.h"
#include "support/point_print.h"

namespace pointtool {
namespace {

struct FootCase {
  const char* what;
  Point p;
  Segment segment;
  ErrorCode code;  // kNone for a foot
  Point at{};
  bool on_segment = false;
  Point nearest{};
  double metres = 0;
};

// The distances were worked out apart from this code, in Python's doubles.
FootCase Found(const char* what, Point p, Segment segment, Point at, bool on_segment,
               Point nearest, double metres) {
  return {what, p, segment, ErrorCode::kNone, at, on_segment, nearest, metres};
}
FootCase Fails(const char* what, Point p, Segment segment, ErrorCode code) {
  return {what, p, segment, code};
}

class ComputeFootTest : public ::testing::TestWithParam<FootCase> {};

TEST_P(ComputeFootTest, GivesTheFootAndItsDistanceOrTheErrorCode) {
  const FootCase& c = GetParam();
  const Result<Foot> foot = ComputeFoot(c.p, c.segment);
  ASSERT_EQ(static_cast<int>(foot.error().code()), static_cast<int>(c.code));
  // Only measuring fails once the foot is found: the click shows a foot off the segment before.
  EXPECT_EQ(FindFoot(c.p, c.segment).ok(), c.code == ErrorCode::kNone || c.code == ErrorCode::kOverflow);
  if (!foot.ok()) return;
  EXPECT_EQ(foot->foot.at, c.at);
  EXPECT_EQ(foot->foot.on_segment, c.on_segment);
  EXPECT_EQ(foot->nearest, c.nearest);
  EXPECT_EQ(foot->metres, c.metres);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Segment kDiagonal{{1, 1}, {3, 3}};
constexpr Segment kMeridian{{121.5, 31.2}, {121.5, 31.8}};
constexpr Segment kParallel{{121.2, 31.5}, {121.8, 31.5}};
constexpr Segment kCoinciding{{121.25, 31.75}, {121.25, 31.75}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeFootTest,
    ::testing::Values(
        // The bounds are inclusive: a foot on an end is on the segment.
        Found("on the first end", {0, 2}, kDiagonal, {1, 1}, true, {1, 1}, 157430.1601424351),
        // Foot (0.5, 0.5): d1 = 0.5 < d2 = 12.5; the distance is from P to (1, 1).
        Found("off before the first end", {0, 1}, kDiagonal, {0.5, 0.5}, false, {1, 1},
              111319.9338),
        Found("off past the second end", {6, 4}, kDiagonal, {5, 5}, false, {3, 3},
              352024.5397871629),
        // Far out on the line both squared distances from the foot are 2E40.
        Found("a tie takes the second end", {1E20, 1E20}, {{0, 0}, {1, 1}}, {1E20, 1E20}, false,
              {1, 1}, 1.5743016014243512E25),
        Found("vertical inside", {121.7, 31.5}, kMeridian, {121.5, 31.5}, true, {121.5, 31.5},
              22263.986760000316),
        Found("vertical beyond the first end", {121.6, 31.1}, kMeridian, {121.5, 31.1}, false,
              {121.5, 31.2}, 15743.016014242896),
        // 0 and -0 are the same x: vertical.
        Found("vertical at signed zeros", {5, 2}, {{0, 1}, {-0.0, 3}}, {0, 2}, true, {0, 2},
              556599.669),
        Found("horizontal inside", {121.4, 31.7}, kParallel, {121.4, 31.5}, true, {121.4, 31.5},
              22263.98675999992),
        Found("horizontal beyond the second end", {122.3, 31.6}, kParallel, {122.3, 31.5}, false,
              {121.8, 31.5}, 56762.25146980573),
        Fails("ends coincide", {121.5, 31.5}, kCoinciding, ErrorCode::kNoLine),
        Fails("ends coincide at signed zeros", {1, 1}, {{0, 0}, {-0.0, -0.0}}, ErrorCode::kNoLine),
        // Checked first: the point is the reason, not the ends.
        Fails("point infinite beside coinciding ends", {kInf, 31.5}, kCoinciding,
              ErrorCode::kNotFinite),
        Fails("point not a number", {kNaN, 31.5}, kDiagonal, ErrorCode::kNotFinite),
        // Not a vertical segment.
        Fails("both ends at an infinite x", {121.5, 31.5}, {{kInf, 31}, {kInf, 32}},
              ErrorCode::kNotFinite),
        Fails("slope overflows", {0, 0}, {{0, 0}, {1E-300, 1E300}}, ErrorCode::kNotFinite),
        // Underflow is no fault, but the zero slope then divides 1.
        Fails("slope underflows to zero", {0, 0}, {{0, 0}, {1E300, 1E-300}},
              ErrorCode::kNotFinite),
        Fails("span overflows", {0, 0}, {{-1E308, 0}, {1E308, 1}}, ErrorCode::kNotFinite),
        // Foot (0, 0) on the segment, P out of range of the squares.
        Fails("distance to the foot overflows", {-1E308, 1E308}, {{-1, -1}, {1, 1}},
              ErrorCode::kOverflow),
        // Foot (0.5, 0) off the segment: d1 overflows, though the nearer end (0, 0) and the
        // distance from P to it do not.
        Fails("squared distance to the far end overflows", {1, 1}, {{-1E155, -1E155}, {0, 0}},
              ErrorCode::kOverflow),
        Fails("distance to the nearer end overflows", {1E308, -1E308}, kDiagonal,
              ErrorCode::kOverflow),
        Fails("vertical distance overflows", {1E308, 0}, {{-1E308, -1}, {-1E308, 1}},
              ErrorCode::kOverflow)),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
