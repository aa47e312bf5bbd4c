#include "text/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace pointtool {
namespace {

struct ReadCase {
  std::string text;
  double expected;
};

class TextToNumTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextToNumTest, ReadsLeniently) {
  const ReadCase& c = GetParam();
  const double value = TextToNum(c.text);
  EXPECT_EQ(value, c.expected) << "text: [" << c.text << "]";
  EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << "text: [" << c.text << "]";
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, TextToNumTest,
    ::testing::Values(ReadCase{"12.5", 12.5}, ReadCase{"  12.5", 12.5}, ReadCase{"1 2.5", 12.5},
                      ReadCase{"-3.5", -3.5}, ReadCase{".5", 0.5}, ReadCase{"12.5abc", 12.5},
                      ReadCase{"1,5", 1}, ReadCase{"1.5E2", 150}, ReadCase{"abc", 0},
                      ReadCase{"", 0},
                      // blanks are skipped anywhere, also inside the exponent and after the sign
                      ReadCase{"\t- 1 . 5 e + 2\n", -150}, ReadCase{"1.5e-2", 0.015},
                      // an exponent without digits is not part of the number
                      ReadCase{"1.5E", 1.5}, ReadCase{"1.5e+", 1.5}, ReadCase{"2e x", 2},
                      ReadCase{"12.", 12}, ReadCase{".", 0}, ReadCase{"-", 0}, ReadCase{"-.5", -0.5},
                      ReadCase{"+4", 4}, ReadCase{"1.2.3", 1.2}, ReadCase{"0012", 12},
                      ReadCase{"-0", -0.0}, ReadCase{"inf", 0}, ReadCase{"nan", 0},
                      ReadCase{"0x10", 0}, ReadCase{"1\r2", 1}, ReadCase{"1.50", 1.5},
                      // correctly rounded, also with many digits
                      ReadCase{"0.1", 0.1}, ReadCase{"121.45678901234567890123", 121.45678901234568},
                      ReadCase{"2.2250738585072011e-308", 2.2250738585072011e-308},
                      // out of range: infinity with its sign, or zero with its sign
                      ReadCase{"1E400", kInf}, ReadCase{"-1e400", -kInf},
                      ReadCase{"99999" + std::string(400, '9'), kInf},
                      ReadCase{"1e-400", 0}, ReadCase{"-1e-400", -0.0},
                      ReadCase{"0.000001e-320", 0}, ReadCase{"1e999999999999999999", kInf}));

struct WriteCase {
  double value;
  std::string expected;
};

class NumToTextTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(NumToTextTest, WritesFifteenDigits) {
  EXPECT_EQ(NumToText(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumToTextTest,
    ::testing::Values(WriteCase{12.5, "12.5"}, WriteCase{30000, "30000"}, WriteCase{0.5, "0.5"},
                      WriteCase{-2, "-2"}, WriteCase{0, "0"}, WriteCase{-0.0, "0"},
                      WriteCase{1.0 / 3, "0.333333333333333"}, WriteCase{2.0 / 3, "0.666666666666667"},
                      WriteCase{121.4, "121.4"}, WriteCase{121.4 + 0.1 * 0.3, "121.43"},
                      WriteCase{111319.9338, "111319.9338"},
                      // the switch to exponent notation at 1E-4 and at 1E15, judged after rounding
                      WriteCase{1e-4, "0.0001"}, WriteCase{-1.5e-4, "-0.00015"},
                      WriteCase{9.99999999999999e-5, "9.99999999999999E-05"},
                      WriteCase{9.999999999999999e-5, "0.0001"},
                      WriteCase{1e15, "1E+15"}, WriteCase{999999999999999, "999999999999999"},
                      WriteCase{999999999999999.9, "1E+15"}, WriteCase{123456789012345.6, "123456789012346"},
                      WriteCase{-2.5e-5, "-2.5E-05"}, WriteCase{1.25e100, "1.25E+100"},
                      WriteCase{1e308, "1E+308"}, WriteCase{5e-324, "4.94065645841247E-324"},
                      WriteCase{std::numeric_limits<double>::max(), "1.79769313486232E+308"}));

// The value `x` rounded to 15 significant digits.
double RoundTo15(double x) {
  char buffer[40];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14).ptr;
  double rounded = 0;
  std::from_chars(buffer, end, rounded);
  return rounded;
}

TEST(NumToTextTest, ReadsBackAsTheFifteenDigitValueAtEveryMagnitude) {
  std::mt19937_64 engine(20261222);
  std::uniform_int_distribution<int> exponent(-320, 308);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 200000; ++i) {
    double x = mantissa(engine) * std::pow(10.0, exponent(engine));
    if (!std::isfinite(x)) continue;
    if (i % 2) x = -x;
    const std::string text = NumToText(x);
    ASSERT_LE(text.size(), kNumTextMax);
    ASSERT_EQ(TextToNum(text), RoundTo15(x)) << text;
  }
  // Raw bit patterns reach the subnormals and the extremes too.
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = engine();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = NumToText(x);
    ASSERT_LE(text.size(), kNumTextMax);
    ASSERT_EQ(TextToNum(text), RoundTo15(x)) << text;
  }
}

// The positional form by another road: std::to_chars with as many fixed decimals as leave 15
// significant digits, trailing zeros cut.
std::string PositionalReference(double x) {
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14).ptr;
  *end = '\0';
  const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 14 - exponent).ptr;
  std::string text(buffer, end);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

TEST(NumToTextTest, WritesThePositionalRangeDigitForDigit) {
  std::mt19937_64 engine(7);
  std::uniform_int_distribution<int> exponent(-4, 14);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 300000; ++i) {
    double x = mantissa(engine) * std::pow(10.0, exponent(engine));
    if (i % 3 == 0) x = std::nextafter(std::round(x * 1e6) / 1e6, 0.0);  // near short decimals
    if (i % 2) x = -x;
    const double magnitude = std::fabs(RoundTo15(x));
    if (magnitude < 1e-4 || magnitude >= 1e15) continue;
    ASSERT_EQ(NumToText(x), PositionalReference(x)) << std::hexfloat << x;
  }
  // Halfway cases at the 15th digit round to even, as std::to_chars does.
  for (double x : {0.5, 1.000000000000005, 1.0000000000000051, 121.40000000000049, 0.00012345678901234550}) {
    ASSERT_EQ(NumToText(x), PositionalReference(x)) << std::hexfloat << x;
  }
}

TEST(NumToTextTest, WritesNonFiniteValuesThatReadAsZero) {
  EXPECT_EQ(NumToText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(NumToText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(NumToText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

}  // namespace
}  // namespace pointtool

namespace pointtool {
namespace {

// Millions of digits shift the leading digit as far as a huge exponent moves it back.
TEST(TextToNumTest, HugeExponentWeighedAgainstManyDigits) {
  const std::string zeros(10'000'000, '0');
  EXPECT_EQ(TextToNum("1" + zeros + "e-10000400"), 0.0);
  EXPECT_EQ(TextToNum("0." + zeros + "1e10000400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNum("1" + zeros + "e-10000000"), 1.0);
}

}  // namespace
}  // namespace pointtool
