// The engine against the standard library's: the same outputs from any seed across many
// refills, and discard moving on exactly as that many draws do, from any place in the state.
#include "random/mt19937.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace pointtool {
namespace {

TEST(Mt19937Test, GivesTheStandardEnginesOutputs) {
  for (const std::uint32_t seed : {Mt19937::kDefaultSeed, 0u, 1u, 20261222u, 0xFFFFFFFFu}) {
    Mt19937 engine(seed);
    std::mt19937 standard(seed);
    // Past the 624 words of several refills, so that every word of the state is made both
    // from words not yet replaced and from words already made.
    for (int i = 0; i < 10 * 624 + 7; ++i) {
      ASSERT_EQ(engine(), standard()) << "seed " << seed << ", output " << i;
    }
  }
  Mt19937 engine;
  for (int i = 1; i < 10000; ++i) engine();
  EXPECT_EQ(engine(), 4123659995u) << "the 10000th output, which the standard fixes";
}

TEST(Mt19937Test, DiscardMovesOnAsThatManyDraws) {
  // From places at, just before and just after a refill, by counts that end inside, at and
  // past refills.
  for (const int before : {0, 1, 623, 624, 625, 1000}) {
    for (const std::uint64_t skip : {0ull, 1ull, 623ull, 624ull, 625ull, 1248ull, 5000ull}) {
      Mt19937 skipped, drawn;
      for (int i = 0; i < before; ++i) {
        skipped();
        drawn();
      }
      skipped.discard(skip);
      for (std::uint64_t i = 0; i < skip; ++i) drawn();
      EXPECT_TRUE(skipped == drawn) << before << " then " << skip;
      ASSERT_EQ(skipped(), drawn()) << before << " then " << skip;
    }
  }
}

}  // namespace
}  // namespace pointtool
