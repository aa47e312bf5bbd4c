#include "text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/rounding.h"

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

// The whole text by another road: std::to_chars in general form with 15 digits follows the same
// rules (positional from 1E-4 up to 1E15 after rounding, no trailing zeros, an exponent of at
// least two digits) but writes "e", and "-0" for negative zero.
std::string ToCharsReference(double x) {
  if (x == 0) return "0";
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15).ptr;
  std::string text(buffer, end);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

class NumToTextTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(NumToTextTest, WritesFifteenDigits) {
  EXPECT_EQ(NumToText(GetParam().value), GetParam().expected);
  EXPECT_EQ(ToCharsReference(GetParam().value), GetParam().expected) << "the row itself is wrong";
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
                      WriteCase{std::numeric_limits<double>::max(), "1.79769313486232E+308"},
                      // every place of the point, and every count of trailing zeros
                      WriteCase{1.23456789012345, "1.23456789012345"},
                      WriteCase{12345678.9012345, "12345678.9012345"},
                      WriteCase{12345678901234.5, "12345678901234.5"},
                      WriteCase{123456789012345, "123456789012345"},
                      WriteCase{100000000, "100000000"}, WriteCase{10000000.5, "10000000.5"},
                      WriteCase{1.5, "1.5"}, WriteCase{0.001234, "0.001234"},
                      WriteCase{-0.000123456789012345, "-0.000123456789012345"},
                      WriteCase{-1.23456789012345e-300, "-1.23456789012345E-300"},
                      WriteCase{7e22, "7E+22"}, WriteCase{-1e-5, "-1E-05"},
                      // rounding that carries into the next power of ten, in and out of the range
                      WriteCase{9.99999999999999950e14, "1E+15"},
                      WriteCase{9.99999999999999e14, "999999999999999"},
                      WriteCase{99.99999999999999, "100"}, WriteCase{0.099999999999999995, "0.1"},
                      WriteCase{9.9999999999999995e-5, "0.0001"},
                      WriteCase{9.99999999999999950e99, "1E+100"},
                      // about 2^-11, where the scaled product would outgrow 128 bits
                      WriteCase{0x1p-11, "0.00048828125"},
                      WriteCase{0x1.fffffffffffffp-12, "0.00048828125"},
                      WriteCase{0x1.0000000000001p-11, "0.00048828125"},
                      // next to the powers of ten below 1, compared through a rounded product
                      WriteCase{0x1.9999999999999p-4, "0.1"}, WriteCase{0.1, "0.1"},
                      WriteCase{0x1.47ae147ae147ap-7, "0.01"}, WriteCase{0x1.47ae147ae147bp-7, "0.01"},
                      WriteCase{0x1.0624dd2f1a9fbp-10, "0.001"}));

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

// Random doubles of every magnitude and both notations, and values next to the places where the
// digits change: powers of ten, halfway cases at the 15th digit, short decimals.
TEST(NumToTextTest, WritesWhatToCharsWritesForAnyValue) {
  std::mt19937_64 engine(20261223);
  char buffer[kNumTextMax];
  auto check = [&](double x) {
    const std::string text(buffer, NumToChars(buffer, x));
    ASSERT_EQ(text, ToCharsReference(x)) << std::hexfloat << x;
  };
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t bits = engine();
    const double x = std::bit_cast<double>(bits);
    if (std::isfinite(x)) check(x);
  }
  std::uniform_int_distribution<int> exponent(-7, 17);
  std::uniform_int_distribution<std::uint64_t> digits(100000000000000, 999999999999999);
  for (int i = 0; i < 300000; ++i) {
    const int d = exponent(engine);
    // q and a half at the 15th digit, and its neighbours: ties that round to even either way.
    const double tie = (static_cast<double>(digits(engine)) + 0.5) * std::pow(10.0, d - 14);
    check(tie);
    check(std::nextafter(tie, 0.0));
    check(-std::nextafter(tie, INFINITY));
    const double power = std::pow(10.0, d);
    check(power);
    check(std::nextafter(power, 0.0));
    check(std::nextafter(power, INFINITY));
    check(static_cast<double>(static_cast<float>(tie)));  // few digits after widening
  }
}

// From 1 up, the digits go straight to the text: every place of the point (1 to 15 integer
// digits) with every count of trailing zeros, each digit value in each of the four-digit groups
// that are converted side by side, and the values next to where the rounding changes its
// power of ten (each binary octave and each power of ten, and the carry from 9.99...95).
// Compared with std::to_chars, and nothing past the text may be touched.
TEST(NumToTextTest, WritesFromOneUpAsToChars) {
  char buffer[kNumTextMax + 8];
  auto check = [&](double x) {
    for (const double signed_x : {x, -x}) {
      std::memset(buffer, '#', sizeof buffer);
      char* end = NumToChars(buffer, signed_x);
      ASSERT_EQ(std::string(buffer, end), ToCharsReference(signed_x)) << std::hexfloat << x;
      ASSERT_EQ(std::string(end, buffer + sizeof buffer),
                std::string(static_cast<std::size_t>(buffer + sizeof buffer - end), '#'))
          << std::hexfloat << x;
    }
  };
  // A 15-digit decimal reads as the double nearest to it and rounds back to the same digits.
  const double pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  for (int integer = 1; integer <= 15; ++integer) {
    for (int zeros = 0; zeros < 15; ++zeros) {
      for (const std::uint64_t digits : {123456789012345u, 987654321098765u, 100000000000001u}) {
        const auto place = static_cast<std::uint64_t>(pow10[zeros]);
        check(static_cast<double>(digits / place * place) / pow10[15 - integer]);
      }
    }
  }
  // The groups: a (three digits after the leading 0), b, c and d of a b c d.
  for (std::uint64_t n = 0; n < 10000; ++n) {
    const std::uint64_t digits = (100 + n % 900) * 1'000'000'000'000 + n * 100'000'000 +
                                 (9999 - n) * 10'000 + (n * 7919 % 10000);
    check(static_cast<double>(digits) / pow10[n % 15]);
  }
  for (int octave = 0; octave <= 52; ++octave) {
    const double power = std::ldexp(1.0, octave);
    check(power);
    check(std::nextafter(power, 0.0));
    check(std::nextafter(power, INFINITY));
  }
  for (int d = 0; d <= 15; ++d) {
    const double power = std::pow(10.0, d);
    // 10^d less half a unit of the 15th digit rounds up to 10^d; a little less does not.
    const double carry = power - 5 * std::pow(10.0, d - 16);
    for (const double x : {power, carry}) {
      check(x);
      check(std::nextafter(x, 0.0));
      check(std::nextafter(std::nextafter(x, 0.0), 0.0));
      check(std::nextafter(x, INFINITY));
    }
  }
}

// The fast rounding agrees with the exact one wherever it answers, and answers for every value
// from 1 up to the end of the positional range.
TEST(RoundPositionalTest, AgreesWithTheExactRounding) {
  std::mt19937_64 engine(11);
  // From 2^-12 to 2^51: past both ends of the range it may answer for.
  std::uniform_int_distribution<std::uint64_t> biased(1023 - 12, 1023 + 51);
  int declined_from_one = 0;
  for (int i = 0; i < 500000; ++i) {
    const double x =
        std::bit_cast<double>((engine() & 0x000FFFFFFFFFFFFFu) | (biased(engine) << 52));
    Rounded15 fast;
    const Rounded15 exact = RoundExact(x);
    if (!RoundPositional(x, fast)) {
      if (x >= 1 && exact.exponent <= 14) ++declined_from_one;
      continue;
    }
    ASSERT_EQ(fast.digits, exact.digits) << std::hexfloat << x;
    ASSERT_EQ(fast.exponent, exact.exponent) << std::hexfloat << x;
  }
  EXPECT_EQ(declined_from_one, 0);
}

// The text fits the room the caller leaves, and not a byte past it is touched: a line's next
// field may already stand there.
TEST(NumToTextTest, WritesNothingPastTheText) {
  std::mt19937_64 engine(3);
  std::uniform_int_distribution<int> exponent(-8, 18);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  char buffer[kNumTextMax + 8];
  for (int i = 0; i < 20000; ++i) {
    double x = mantissa(engine) * std::pow(10.0, exponent(engine));
    if (i % 3 == 0) x = std::round(x * 1e3) / 1e3;  // short texts
    if (i % 2) x = -x;
    if (i % 7 == 0) x = std::bit_cast<double>(engine());
    std::memset(buffer, '#', sizeof buffer);
    char* end = NumToChars(buffer, x);
    ASSERT_LE(end - buffer, static_cast<std::ptrdiff_t>(kNumTextMax));
    ASSERT_EQ(std::string(end, buffer + sizeof buffer),
              std::string(static_cast<std::size_t>(buffer + sizeof buffer - end), '#'))
        << std::hexfloat << x;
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
