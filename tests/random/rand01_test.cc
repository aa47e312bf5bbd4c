#include "random/rand01.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pointtool {
namespace {

TEST(Rand01Test, FreshStatesDrawTheSameSequence) {
  RandState a, b;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Rand01(a), Rand01(b));
}

TEST(Rand01Test, StartsFromTheStandardsFixedSequence) {
  // std::mt19937's first output from its default seed is fixed by the standard as 3499211612;
  // its top 24 bits give the first draw on every platform.
  RandState state;
  EXPECT_EQ(Rand01(state), static_cast<float>(3499211612u >> 8) / 16777216.0f);
  // The standard also fixes the 10000th output.
  RandState counted;
  for (int i = 1; i < 10000; ++i) Rand01(counted);
  EXPECT_EQ(Rand01(counted), static_cast<float>(4123659995u >> 8) / 16777216.0f);
}

TEST(Rand01Test, DrawsExactFloatsUniformlyInTheHalfOpenUnitInterval) {
  RandState state;
  constexpr int kDraws = 1 << 20;
  int buckets[16] = {};
  for (int i = 0; i < kDraws; ++i) {
    const float r = Rand01(state);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    ASSERT_EQ(r * 16777216.0f, std::floor(r * 16777216.0f));  // a multiple of 2^-24
    ++buckets[static_cast<int>(r * 16)];
  }
  for (int count : buckets) EXPECT_NEAR(count, kDraws / 16, kDraws / 16 / 20);
}

}  // namespace
}  // namespace pointtool
