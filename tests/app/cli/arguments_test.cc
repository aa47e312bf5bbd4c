// The values that the strict readers of arguments give back: the numbers as written, in every
// form a number may take, and the infinities and zeros beyond a double as the window reads them.
#include "app/cli/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pointtool {
namespace {

// What a number too large for a double reads as. Infinities of the same sign compare equal, so the
// plain equality check below also tells 1e999 from -1e999.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberArgumentTest, ReadsEveryFormOfANumber) {
  struct Case {
    const char* text;
    double value;
  };
  // The list ends at the edges of a double: 4.9e-324 is the smallest subnormal and must not be
  // flushed to zero, while 1e999 is out of range and gives an infinity rather than a refusal. A
  // carriage return counts as a blank at the end of an argument.
  for (const Case& c : std::vector<Case>{{"0", 0},
                                         {"+12", 12},
                                         {"-121.47", -121.47},
                                         {"12.", 12},
                                         {".5", 0.5},
                                         {"-.5e1", -5},
                                         {"1E+2", 100},
                                         {"25e-1", 2.5},
                                         {" \t31.23\r\n", 31.23},
                                         {"0.1", 0.1},
                                         {"1e999", kInf},
                                         {"-1e999", -kInf},
                                         {"4.9e-324", 4.9e-324}}) {
    SCOPED_TRACE(c.text);
    const Parsed<double> parsed = NumberArgument("X", c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.problem();
    // Equal, not merely near: the literal and the text both round to the nearest double, so "0.1"
    // must give the same bits as 0.1.
    EXPECT_EQ(*parsed, c.value);
    EXPECT_EQ(parsed.problem(), "");
  }
  // Beyond a double towards zero: a zero that keeps its sign.
  const Parsed<double> tiny = NumberArgument("X", "-1e-999");
  ASSERT_TRUE(tiny.ok());
  // Minus zero compares equal to 0, so this cannot see the sign; the signbit check after it does.
  EXPECT_EQ(*tiny, 0);
  EXPECT_TRUE(std::signbit(*tiny));
}

TEST(NumberArgumentTest, RefusesAllButANumber) {
  // Several of these have a readable beginning that TextToNum would accept: it takes "1e" as 1 and
  // "1 2" as 12. Here the whole argument must be one number, so they are refused. The last text is
  // a digit outside ASCII.
  for (const char* text : {"", " ", "+", "-", ".", "e5", "1e", "1e+", "1..2", "1.2.3", "--1",
                           "+-1", "inf", "-infinity", "nan", "0x1p3", "1,2", "1 2", "1_000",
                           "1f", "١"}) {
    SCOPED_TRACE(text);
    const Parsed<double> parsed = NumberArgument("--max-distance", text);
    EXPECT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.problem(), "--max-distance must be a number: " + Quoted(text));
  }
}

TEST(WholeNumberArgumentTest, TakesWholeValuesFromZeroToTheMost) {
  EXPECT_EQ(*WholeNumberArgument("-n", "30000"), 30000);
  EXPECT_EQ(*WholeNumberArgument("-n", " +1e3 "), 1000);
  EXPECT_EQ(*WholeNumberArgument("-n", "5.0"), 5);
  EXPECT_EQ(*WholeNumberArgument("-n", "0"), 0);
  EXPECT_EQ(*WholeNumberArgument("-n", "1e999"), kInf);  // no most: the action says
  // The most is inclusive: 10 passes here and 11 fails below.
  EXPECT_EQ(*WholeNumberArgument("-k", "10", 10), 10);
  // Wholeness is judged by value, not by spelling: "5.0" and "1e3" pass above, while "1e-1" is 0.1
  // and fails.
  for (const char* text : {"-1", "2.5", "1e-1", "x", "", "-1e999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WholeNumberArgument("-n", text).problem(),
              std::string("-n must be a whole number, 0 or more: ") + Quoted(text));
  }
  // Once a most is given, the message names both bounds.
  EXPECT_EQ(WholeNumberArgument("-k", "11", 10).problem(),
            "-k must be a whole number from 0 to 10: \"11\"");
}

TEST(NumbersArgumentTest, TakesExactlyTheCountOfNumbers) {
  // Blanks around a field are dropped, and each field may take its own form: "3e1" is 30.
  const Parsed<std::vector<double>> box =
      NumbersArgument("--box", " 1, -2 ,3e1,.5", 4, "X1,X2,Y1,Y2");
  ASSERT_TRUE(box.ok()) << box.problem();
  EXPECT_EQ(*box, (std::vector<double>{1, -2, 30, 0.5}));
  const Parsed<Point> p = PointArgument("P", "121.47,31.23");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (Point{121.47, 31.23}));
  // Empty fields count: "1,2,3,4," has a fifth, empty one, and ",,," has four with no number in
  // them.
  for (const char* text : {"1,2,3", "1,2,3,4,5", "1,2,,4", ",,,", "1;2;3;4", "1,2,3,4,"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(NumbersArgument("--box", text, 4, "X1,X2,Y1,Y2").problem(),
              "--box must be four numbers, X1,X2,Y1,Y2: " + Quoted(text));
  }
  EXPECT_EQ(PointArgument("P", "1").problem(),
            "P must be two numbers, longitude,latitude: \"1\"");
}

TEST(QuotedTest, KeepsAMessageOnOneLine) {
  EXPECT_EQ(Quoted("上海 1,2"), "\"上海 1,2\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Line breaks and tabs get their letter escapes, other control bytes \x and two upper-case hex
  // digits.
  EXPECT_EQ(Quoted("1\r\n2\t\x01\x7F"), "\"1\\r\\n2\\t\\x01\\x7F\"");
}

TEST(OperandsTest, StopsAtAnOptionUntilADoubleDash) {
  using Args = std::vector<std::string_view>;
  // A minus followed by a digit or a point begins a coordinate, not an option, and a lone "-" is
  // an operand too.
  EXPECT_EQ(*Operands({"-121,-31", "-", "file"}), (Args{"-121,-31", "-", "file"}));
  EXPECT_EQ(*Operands({"-.5,1"}), (Args{"-.5,1"}));
  // Only the first "--" is dropped; the second is an operand like the rest.
  EXPECT_EQ(*Operands({"--", "-x", "--"}), (Args{"-x", "--"}));
  EXPECT_EQ(Operands({"1,1", "-k", "3"}).problem(), "unknown option -k");
  EXPECT_EQ(Operands({"--metric=plane"}).problem(), "unknown option --metric=plane");
}

}  // namespace
}  // namespace pointtool
