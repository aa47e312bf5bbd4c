#include "segment/min_max.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pointtool {
namespace {

struct Pair {
  double temp1, temp2;
  double max, min;
};

class MinMaxTest : public ::testing::TestWithParam<Pair> {};

// Zeros of opposite sign compare equal, so the sign shows which side a tie went to; a NaN
// matches a NaN.
void ExpectSame(double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
  }
}

TEST_P(MinMaxTest, OnlyStrictlyGreaterTakesTheFirst) {
  const Pair& p = GetParam();
  ExpectSame(maxdb(p.temp1, p.temp2), p.max);
  ExpectSame(mindb(p.temp1, p.temp2), p.min);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Pairs, MinMaxTest,
    ::testing::Values(Pair{3, 1, 3, 1}, Pair{1, 3, 3, 1}, Pair{-2.5, -7, -2.5, -7},
                      // Equal values: maxdb gives temp2, mindb temp1.
                      Pair{0.0, -0.0, -0.0, 0.0}, Pair{-0.0, 0.0, 0.0, -0.0},
                      // No comparison with NaN holds, so the same sides win.
                      Pair{kNaN, 1, 1, kNaN}, Pair{1, kNaN, kNaN, 1}));

}  // namespace
}  // namespace pointtool
