#include "known_point/known_point.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/point_print.h"

namespace pointtool {
namespace {

// The draws of the sequence from its start are 0.8147236704826355, 0.13547694683074951,
// 0.90579187870025635, 0.83500856161117554 and then 0.1269868016242981 (24-bit draws of
// std::mt19937 from its default seed). The points were worked out apart from this code, in
// Python's doubles: x = r * 0.1 + 121.4 or r + 121, and likewise y.
struct DrawCase {
  const char* what;
  Spread spread;
  Point first, second;  // the first two points of a fresh sequence
  Point low, high;      // the box: from `low`, inclusive, to `high`, exclusive
};

class DrawKnownPointTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawKnownPointTest, TakesTwoDrawsLongitudeFirstInTheSpreadsBox) {
  const DrawCase& c = GetParam();
  RandState rand;
  EXPECT_EQ(DrawKnownPoint(rand, c.spread), c.first);
  EXPECT_EQ(DrawKnownPoint(rand, c.spread), c.second);
  EXPECT_EQ(Rand01(rand), 0x1.0411a8p-3f) << "each point must take exactly two draws";

  for (int draw = 0; draw < 10'000; ++draw) {
    const Point p = DrawKnownPoint(rand, c.spread);
    ASSERT_GE(p.x, c.low.x);
    ASSERT_LT(p.x, c.high.x);
    ASSERT_GE(p.y, c.low.y);
    ASSERT_LT(p.y, c.high.y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, DrawKnownPointTest,
    ::testing::Values(DrawCase{"tenth", Spread::kTenth, {121.48147236704827, 31.213547694683076},
                               {121.49057918787003, 31.283500856161115}, {121.4, 31.2},
                               {121.5, 31.3}},
                      DrawCase{"whole", Spread::kWhole, {121.81472367048264, 31.13547694683075},
                               {121.90579187870026, 31.835008561611176}, {121, 31},
                               {122, 32}}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
