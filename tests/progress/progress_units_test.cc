/*
 * Checks AmountText against fixed strings in one table; each row picks a unit, an amount and a
 * wording, and a mismatch prints the amount.
 */
#include "progress/progress_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pointtool {
namespace {

TEST(AmountTextTest, BytesInBinaryUnitsRoundedDownAndRecordsWhole) {
  struct Case {
    ProgressUnits units;
    std::uint64_t amount;
    RecordWords words;
    const char* text;
  };
  // The largest count must come out digit for digit: a trip through double would end it in 616.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const Case& c : {
           // In the 2047 row, 2047 / 1024 is 1.999, which rounding to nearest would show as 2.00.
           Case{ProgressUnits::Bytes, 512, RecordWords::Short, "512 B"},
           Case{ProgressUnits::Bytes, 2047, RecordWords::Full, "1.99 KiB"},  // never up
           Case{ProgressUnits::Bytes, 3u << 30, RecordWords::Full, "3.00 GiB"},
           Case{ProgressUnits::Records, 0, RecordWords::Full, "0 个点"},
           Case{ProgressUnits::Records, 12500000, RecordWords::Full, "12500000 个点"},
           Case{ProgressUnits::Records, 1250000, RecordWords::Short, "1250000 个"},
           Case{ProgressUnits::Records, kMax, RecordWords::Short, "18446744073709551615 个"},
       }) {
    EXPECT_EQ(AmountText(c.units, c.amount, c.words), c.text) << c.amount;
  }
}

}  // namespace
}  // namespace pointtool
