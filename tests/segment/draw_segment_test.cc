#include "segment/draw_segment.h"

#include <gtest/gtest.h>

#include "support/point_print.h"

namespace pointtool {
namespace {

// The first eight draws of the sequence from its start (24-bit draws of std::mt19937 from its
// default seed) plus 121 or 31, worked out apart from this code in Python's doubles; the ninth
// draw is 0.63235920667648315.
TEST(DrawSegmentTest, TakesFourDrawsInTheOrderX1Y1X2Y2) {
  const Segment expected[] = {
      {{121.81472367048264, 31.13547694683075}, {121.90579187870026, 31.835008561611176}},
      {{121.1269868016243, 31.96886771917343}, {121.91337585449219, 31.221033990383148}},
  };
  RandState rand;
  for (const Segment& segment : expected) EXPECT_EQ(DrawSegment(rand), segment);
  EXPECT_EQ(Rand01(rand), 0x1.43c496p-1f) << "each segment must take exactly four draws";
}

TEST(DrawSegmentTest, BothEndsLieInTheOneDegreeBox) {
  RandState rand;
  for (int draw = 0; draw < 10'000; ++draw) {
    const Segment segment = DrawSegment(rand);
    for (const Point& end : {segment.first, segment.second}) {
      ASSERT_GE(end.x, 121);
      ASSERT_LT(end.x, 122);
      ASSERT_GE(end.y, 31);
      ASSERT_LT(end.y, 32);
    }
  }
}

}  // namespace
}  // namespace pointtool
