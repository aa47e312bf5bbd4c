/*
 * Checks the text ReadableSize gives for a byte count by running each table row through it twice,
 * once rounding down and once rounding up, against two expected strings.
 */
#include "text/readable_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace pointtool {
namespace {

struct SizeCase {
  std::uint64_t bytes;
  // The two texts are equal only when the digits shown hold the size exactly: 1536 bytes is 1.50
  // KiB either way, while 1025 bytes, about 1.001 KiB, gives 1.00 and 1.01.
  const char* down;
  const char* up;
};

class ReadableSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadableSizeTest, ThreeDigitsInTheLargestUnitReached) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(ReadableSize(c.bytes, Rounding::Down), c.down) << c.bytes;
  EXPECT_EQ(ReadableSize(c.bytes, Rounding::Up), c.up) << c.bytes;
}

constexpr std::uint64_t kKiB = 1024, kMiB = kKiB << 10, kGiB = kMiB << 10, kTiB = kGiB << 10;

// 30 TiB and 600 GiB is 30.586 TiB, hence 30.5 and 30.6. From 100 up no decimals are left, so just
// below the next unit four digits stand, as in 1023 MiB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadableSizeTest,
    ::testing::Values(SizeCase{0, "0 B", "0 B"}, SizeCase{1023, "1023 B", "1023 B"},
                      SizeCase{kKiB, "1.00 KiB", "1.00 KiB"},
                      SizeCase{kKiB + 1, "1.00 KiB", "1.01 KiB"},
                      SizeCase{1536, "1.50 KiB", "1.50 KiB"},
                      // Rounding up carries into a further digit, and into the next unit.
                      SizeCase{10 * kKiB - 1, "9.99 KiB", "10.0 KiB"},
                      SizeCase{100 * kMiB - 1, "99.9 MiB", "100 MiB"},
                      SizeCase{kGiB - 1, "1023 MiB", "1.00 GiB"},
                      SizeCase{150 * kGiB + 1, "150 GiB", "151 GiB"},
                      SizeCase{30 * kTiB + 600 * kGiB, "30.5 TiB", "30.6 TiB"},
                      SizeCase{std::numeric_limits<std::uint64_t>::max(), "15.9 EiB",
                               "16.0 EiB"}));

}  // namespace
}  // namespace pointtool
