#include "text/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pointtool {
namespace {

struct SplitCase {
  std::string text;
  std::string separator;
  int field;
  std::string expected;
};

class GetSubStrTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GetSubStrTest, ReturnsTheNumberedField) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(GetSubStr(c.text, c.separator, c.field), c.expected);
  EXPECT_EQ(SubStrView(c.text, c.separator, c.field), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetSubStrTest,
    ::testing::Values(SplitCase{"12.5,31.2,name", ",", 1, "12.5"},
                      SplitCase{"12.5,31.2,name", ",", 2, "31.2"},
                      SplitCase{"12.5,31.2,name", ",", 3, "name"},
                      SplitCase{"12.5,31.2,name", ",", 4, ""},
                      SplitCase{"12.5,31.2,name", ",", 0, ""},
                      SplitCase{"12.5,31.2,name", ",", -1, ""},
                      SplitCase{"12.5", ",", 1, ""},  // no separator: no field at all
                      SplitCase{"", ",", 1, ""},
                      SplitCase{"a,,b", ",", 2, ""},
                      SplitCase{"a,,b", ",", 3, "b"},
                      SplitCase{"a,b,", ",", 3, ""},
                      SplitCase{",a", ",", 1, ""},
                      SplitCase{",a", ",", 2, "a"},
                      SplitCase{"a, b", ",", 2, " b"},
                      SplitCase{",", ",", 2, ""},
                      SplitCase{"名称,北京,上海", ",", 2, "北京"},
                      // the full-width comma is a character of the field, not a separator
                      SplitCase{"1，2,3", ",", 1, "1，2"},
                      // the separator matches ignoring ASCII case; next field starts one past the hit
                      SplitCase{"aXbxc", "x", 2, "b"},
                      SplitCase{"1ab2AB3", "ab", 2, "b2"},
                      SplitCase{"abc", "", 1, ""}));

TEST(GetSubStrTest, SplitsBeyondSixteenBitPositions) {
  // Fields that start past position 32767 split like any other.
  const std::string far(70000, 'x');
  const std::string text = far + "," + far + ",tail";
  EXPECT_EQ(GetSubStr(text, ",", 1), far);
  EXPECT_EQ(GetSubStr(text, ",", 2), far);
  EXPECT_EQ(GetSubStr(text, ",", 3), "tail");
}

struct NumberCase {
  std::string text;
  int field;
  double expected;
};

class NumberFieldTest : public ::testing::TestWithParam<NumberCase> {};

// The field as GetSubStr cuts it, read as TextToNum reads it: blanks skipped, a missing field 0.
TEST_P(NumberFieldTest, ReadsTheFieldAsANumber) {
  const NumberCase& c = GetParam();
  const double value = NumberField(c.text, c.field);
  EXPECT_EQ(value, c.expected) << c.text << " field " << c.field;
  EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text << " field " << c.field;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, NumberFieldTest,
    ::testing::Values(NumberCase{"121.5,31.25,人民广场", 1, 121.5},
                      NumberCase{"121.5,31.25,人民广场", 2, 31.25},
                      NumberCase{"121.5,31.25,人民广场", 3, 0},
                      NumberCase{"1,2,3,4.5", 4, 4.5},
                      NumberCase{"1,2", 3, 0},
                      NumberCase{"12.5", 1, 0},  // no separator: no field at all
                      NumberCase{" 1 2 , -3e1 ,x", 1, 12},
                      NumberCase{" 1 2 , -3e1 ,x", 2, -30},
                      NumberCase{"a,,b", 2, 0},
                      NumberCase{"1，5,2", 1, 1},  // the full-width comma ends the number
                      NumberCase{"-0,1", 1, -0.0},
                      NumberCase{"1,-1E400", 2, -kInf}));

}  // namespace
}  // namespace pointtool
