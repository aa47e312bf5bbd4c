#include "randpoints/record_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "nearest/point_record.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

struct LineCase {
  double x, y;
  std::uint64_t number;
};

class FormatRecordLineTest : public ::testing::TestWithParam<LineCase> {};

// Byte for byte the line FormatPointLine makes, whichever way each number is written, and never
// longer than the room the caller is told to leave.
TEST_P(FormatRecordLineTest, MatchesFormatPointLineWithCrLf) {
  const LineCase& c = GetParam();
  for (std::string prefix : {"自定义名称", ""}) {
    const std::string expected =
        FormatPointLine({c.x, c.y, prefix + NumToText(static_cast<double>(c.number))}) + "\r\n";
    std::string buffer(RecordLineMax(prefix.size()) + 8, '#');
    char* end = FormatRecordLine(buffer.data(), c.x, c.y, prefix, c.number);
    const auto size = static_cast<std::size_t>(end - buffer.data());
    EXPECT_EQ(buffer.substr(0, size), expected);
    EXPECT_LE(size, RecordLineMax(prefix.size()));
    EXPECT_EQ(buffer.substr(size), std::string(buffer.size() - size, '#')) << "wrote past its end";
  }
}

constexpr double kMax = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatRecordLineTest,
    ::testing::Values(LineCase{117.12345678901234, 35.5, 1},
                      LineCase{100, 20, 30000},
                      LineCase{-0.0, 0.0, 32768},                // past the 16-bit range
                      LineCase{1.0 / 3, -2.0 / 3, 4294967296},  // past the 32-bit range
                      LineCase{0.0001, 0.00009999999999999, 999999999999999},
                      LineCase{1e15, -123456789012345.6, 1000000000000000},  // exponent form
                      LineCase{-1.2345678901234567e-300, -kMax, 1234567890123456},
                      LineCase{kMax, 5e-324, std::uint64_t{1} << 53}));

}  // namespace
}  // namespace pointtool
