#include "pointfile/record_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pointfile/point_record.h"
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
                      LineCase{kMax, 5e-324, std::uint64_t{1} << 53},
                      // Ties at the 15th digit go to the even digit; rounding may cross into
                      // the next power of ten, and out of the positional range.
                      LineCase{123456789012344.5, 123456789012345.5, 2},
                      LineCase{999999999999999.5, 999999999999999.4, 3},
                      LineCase{9.99999999999999949e-5, 0.00009999999999999995, 4},
                      LineCase{0.000099999999999999, 99.9999999999999965, 5}));

// The record number is where the two writers part: FormatRecordLine writes it with the integer
// conversion below 10^15 and with NumToChars above, FormatPointLine as NumToText of a double.
// Over record numbers of every length up to 2^53, the digit-count steps and the 10^15 edge
// among them, and coordinates of many magnitudes, the lines must be the same.
TEST(FormatRecordLineTest, MatchesFormatPointLineOverManyRecordNumbers) {
  constexpr std::uint64_t kLast = std::uint64_t{1} << 53;
  std::vector<std::uint64_t> numbers = {kLast - 1, kLast};
  for (std::uint64_t power = 1; power <= kLast; power *= 10) {
    for (std::uint64_t near : {power - 1, power, power + 1, 2 * power - 1, 5 * power}) {
      if (near >= 1 && near <= kLast) numbers.push_back(near);
    }
  }
  std::mt19937_64 bits(20240601);
  while (numbers.size() < 200000) {
    // Each digit count equally often: the plain random number would nearly always have 16.
    const int digits = 1 + static_cast<int>(bits() % 16);
    std::uint64_t number = bits() % 9 + 1;
    for (int d = 1; d < digits; ++d) number = number * 10 + bits() % 10;
    if (number <= kLast) numbers.push_back(number);
  }
  const std::string prefix = "自定义名称";
  std::string buffer(RecordLineMax(prefix.size()), '#');
  for (const std::uint64_t number : numbers) {
    // Any mantissa and sign, binary exponents from about 1E-9 to 1E17.
    const std::uint64_t exponent = 1023 - 30 + bits() % 88;
    const double x = std::bit_cast<double>((bits() & 0x800FFFFFFFFFFFFFu) | exponent << 52);
    const double y = static_cast<double>(static_cast<float>(bits() >> 40) * 0x1p-24f) * 30 + 100;
    const std::string expected =
        FormatPointLine({x, y, prefix + NumToText(static_cast<double>(number))}) + "\r\n";
    char* end = FormatRecordLine(buffer.data(), x, y, prefix, number);
    ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data())), expected)
        << "record " << number << ", " << std::hexfloat << x << " " << y;
  }
}

// The least size is the sum of the lines with every coordinate "0": checked line by line, up to
// counts past several changes of digit count.
TEST(LeastLinesSizeTest, SumsTheShortestLines) {
  for (std::size_t prefix_size : {15u, 0u}) {
    const std::string prefix(prefix_size, 'p');
    std::uint64_t sum = 0;
    EXPECT_EQ(LeastLinesSize(0, prefix_size), 0u);
    for (std::uint64_t count = 1; count <= 120000; ++count) {
      sum += FormatPointLine({0, 0, prefix + NumToText(static_cast<double>(count))}).size() + 2;
      if (count % 997 == 0 || count < 12 || count == 100000 || count == 99999) {
        ASSERT_EQ(LeastLinesSize(count, prefix_size), sum) << count;
      }
    }
  }
}

// Each further record adds its shortest line; from 10^15, where numbers take the exponent form,
// never more than that.
TEST(LeastLinesSizeTest, EachRecordAddsItsShortestLine) {
  for (std::uint64_t count :
       {std::uint64_t{1'000'000}, std::uint64_t{99'999'999'999}, std::uint64_t{100'000'000'000},
        std::uint64_t{999'999'999'999'999}, std::uint64_t{1'000'000'000'000'000},
        std::uint64_t{1'234'567'890'123'456}, std::uint64_t{1} << 53}) {
    const std::size_t shortest =
        FormatPointLine({0, 0, "自定义名称" + NumToText(static_cast<double>(count))}).size() + 2;
    const std::uint64_t added = LeastLinesSize(count, 15) - LeastLinesSize(count - 1, 15);
    if (count < 1'000'000'000'000'000) {
      EXPECT_EQ(added, shortest) << count;
    } else {
      EXPECT_LE(added, shortest) << count;
    }
  }
}

}  // namespace
}  // namespace pointtool
