#include "text/leading_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "text/number_text.h"

namespace pointtool {
namespace {

struct BoundCase {
  std::string field;  // followed by "," and more bytes
  bool bounded;
  double width;  // the digits past the first word can add this much; 0 when there are none
};

// The field, its end and enough bytes after it for the eight-byte read.
std::string WithTail(const std::string& field) { return field + ",9999999999,x"; }

TEST(LeadingDigitsBoundsTest, HoldsTheValueTextToNumReads) {
  const BoundCase cases[] = {
      {"121.473701245613", true, 1e-4},  // cut after four decimals
      {"-31.2472677230835", true, 1e-5},
      {"1.5", true, 0},  // all digits in the word
      {"-0", true, 0},
      {"1234567", true, 0},
      {"1234567.9", true, 1},
      {".5", true, 0},
      {"5.", true, 0},
      {".", true, 0},  // reads as 0
      {"0.0000001", true, 1e-6},
      {"1.2.3", true, 0},  // TextToNum stops at the second "."
      {"1-2", true, 0},
      {"12345678", false, 0},  // eight integer digits: nothing known
      {"12345678.5", false, 0},
      {"+5", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"x1", false, 0},
  };
  for (const BoundCase& c : cases) {
    const std::string text = WithTail(c.field);
    double lo = 7, hi = 7;
    ASSERT_EQ(LeadingDigitsBounds(text.data(), lo, hi), c.bounded) << c.field;
    if (!c.bounded) {
      EXPECT_EQ(lo, 7) << c.field;
      continue;
    }
    const double value = TextToNum(c.field);
    EXPECT_LE(lo, value) << c.field;
    EXPECT_GE(hi, value) << c.field;
    // Beyond that only the few units in the last place that keep the bounds safe.
    EXPECT_LE(hi - lo, c.width + 1e-14 * (std::fabs(value) + c.width)) << c.field;
  }
}

TEST(LeadingDigitsBoundsTest, HoldsEveryWrittenAndRandomPlainNumber) {
  // Fields of "-", ".", "/" and digits, as the line loop hands them over, and the writer's
  // numbers of every size: the value read always lies within the bounds.
  std::mt19937 engine(3);
  const std::string alphabet = "0123456789012345678901234567890123456789.-/";
  int bounded = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string field;
    if (round % 2 == 0) {
      field.resize(engine() % 20);
      for (char& c : field) c = alphabet[engine() % alphabet.size()];
    } else {
      const double x = std::ldexp(static_cast<double>(engine()) - 2147483648.0,
                                  static_cast<int>(engine() % 60) - 50);
      field = NumToText(x);
      if (field.find('E') != std::string::npos) continue;
    }
    const std::string text = WithTail(field);
    double lo, hi;
    if (!LeadingDigitsBounds(text.data(), lo, hi)) continue;
    ++bounded;
    const double value = TextToNum(field);
    ASSERT_LE(lo, value) << field;
    ASSERT_GE(hi, value) << field;
  }
  EXPECT_GT(bounded, 100000);
}

TEST(LeadingDigitsBoundsTest, LeastGapIsZeroInsideAndTheDistanceOutside) {
  EXPECT_EQ(LeastGap(1.5, 1, 2), 0);
  EXPECT_EQ(LeastGap(1, 1, 2), 0);
  EXPECT_EQ(LeastGap(0.5, 1, 2), 0.5);
  EXPECT_EQ(LeastGap(3, 1, 2), 1);
  EXPECT_EQ(LeastGap(-3, -2, -1), 1);
}

}  // namespace
}  // namespace pointtool
