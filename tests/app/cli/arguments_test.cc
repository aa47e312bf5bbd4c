// The values that the strict readers of arguments give back: the numbers as written, in every
// form a number may take, the numbers beyond a double refused at both ends, and whole numbers
// judged by their digits.
#include "app/cli/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pointtool {
namespace {

// Values are compared with EXPECT_EQ, not within a tolerance, so a reader that is off by one unit
// in the last place fails here.
TEST(NumberArgumentTest, ReadsEveryFormOfANumber) {
  struct Case {
    const char* text;
    double value;
  };
  // The rows near zero mark the lower end. The smallest positive double is about 4.94e-324, so
  // -3e-324, being more than half of it, rounds away from zero and is accepted. A typed zero stays
  // valid whatever its exponent, as in 0e-999.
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
                                         {"1.7976931348623157e308", 1.7976931348623157e308},
                                         {"1e-310", 1e-310},
                                         {"4.9e-324", 4.9e-324},
                                         {"-3e-324", -4.9e-324},
                                         {"0e-999", 0}}) {
    SCOPED_TRACE(c.text);
    const Result<double> parsed = NumberArgument("X", c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().detail();
    EXPECT_EQ(*parsed, c.value);
    // error() must be callable on a success too, and its detail is then empty.
    EXPECT_EQ(parsed.error().detail(), "");
  }
}

// Neither an infinity nor a zero that nobody typed: beyond a double is refused at either end,
// by every reader of numbers alike.
TEST(NumberArgumentTest, RefusesWhatADoubleCannotHold) {
  // Both ends are probed close to the border: 1.8e308 lies just above the largest double, about
  // 1.7977e308, and 2e-324 is less than half the smallest one, so it would round to zero.
  for (const char* text : {"1e400", "-1e999", "1.8e308", "1e-400", "-1e-999", "2e-324"}) {
    SCOPED_TRACE(text);
    const std::string quoted = Quoted(text);
    EXPECT_EQ(NumberArgument("--max-distance", text).error().detail(),
              "--max-distance is beyond the range of a double: " + quoted);
    // The range is reported ahead of the whole-number rule: -1e999 is negative and 1e-400 is a
    // fraction, yet both get this message.
    EXPECT_EQ(WholeNumberArgument("-n", text).error().detail(),
              "-n is beyond the range of a double: " + quoted);
    // The second field is valid, so only the first can cause the refusal; the message still quotes
    // the whole argument.
    const std::string point = std::string(text) + ",31";
    EXPECT_EQ(PointArgument("P", point).error().detail(),
              "P is beyond the range of a double: " + Quoted(point));
  }
  // A field that is no number at all is told as such first.
  EXPECT_EQ(PointArgument("P", "1e400,x").error().detail(),
            "P must be two numbers, longitude,latitude: \"1e400,x\"");
}

// This is stricter than TextToNum, which reads the longest number at the start and skips blanks
// inside it: there "1 2" gives 12, "1e" gives 1 and "" gives 0. Here the whole text must be one
// number.
TEST(NumberArgumentTest, RefusesAllButANumber) {
  for (const char* text : {"", " ", "+", "-", ".", "e5", "1e", "1e+", "1..2", "1.2.3", "--1",
                           "+-1", "inf", "-infinity", "nan", "0x1p3", "1,2", "1 2", "1_000",
                           "1f", "١"}) {
    SCOPED_TRACE(text);
    const Result<double> parsed = NumberArgument("--max-distance", text);
    EXPECT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().detail(), "--max-distance must be a number: " + Quoted(text));
  }
}

TEST(WholeNumberArgumentTest, TakesWholeValuesFromZeroToTheMost) {
  EXPECT_EQ(*WholeNumberArgument("-n", "30000"), 30000);
  EXPECT_EQ(*WholeNumberArgument("-n", " +1e3 "), 1000);
  EXPECT_EQ(*WholeNumberArgument("-n", "5.0"), 5);
  EXPECT_EQ(*WholeNumberArgument("-n", "0"), 0);
  // 2^53 + 1 has no double of its own and rounds to the even neighbour 2^53.
  EXPECT_EQ(*WholeNumberArgument("-n", "9007199254740993"), 9007199254740992.0);  // no most
  EXPECT_EQ(*WholeNumberArgument("-k", "10", 10), 10);
  // 2.0000000000000001 has the same double as 2, so only its digits show that it is not whole.
  // -1e308 fits a double and is therefore refused for its sign, not its range.
  for (const char* text : {"-1", "2.5", "1e-1", "x", "", "2.0000000000000001", "-1e308"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WholeNumberArgument("-n", text).error().detail(),
              std::string("-n must be a whole number, 0 or more: ") + Quoted(text));
  }
  for (const char* text : {"11", "1.1e1", "0.0000000011e10"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WholeNumberArgument("-k", text, 10).error().detail(),
              "-k must be a whole number from 0 to 10: " + Quoted(text));
  }
  // Above the most by its digits, though its double is the most.
  EXPECT_EQ(WholeNumberArgument("-k", "4294967296.0000000000000000001e0", 4294967295)
                .error()
                .detail(),
            "-k must be a whole number, 0 or more: \"4294967296.0000000000000000001e0\"");
  // Exactly the most, so accepted. The twenty digits before the exponent exceed 64 bits, so they
  // can't simply be gathered in a 64-bit integer and scaled afterwards.
  EXPECT_EQ(WholeNumberArgument("-k", "42949672950000000000e-10", 4294967295).value(), 4294967295);
}

TEST(WholeNumberArgumentTest, TellsACountAboveTheMostByItsDigits) {
  struct Case {
    const char* text;
    bool exceeds;
  };
  // 9007199254740993 and 9007199254740992 share one double, so comparing doubles would miss the
  // first. The other rows move the point, the exponent or padding zeros without changing the
  // value: 900719925474099.2e1 is again 2^53.
  for (const Case& c : std::vector<Case>{{"9007199254740992", false},
                                         {"9007199254740993", true},
                                         {"9.007199254740993e15", true},
                                         {"900719925474099.2e1", false},
                                         {"90071992547409920000e-4", false},
                                         {"90071992547409930000e-4", true},
                                         {"1e16", true},
                                         {"0", false},
                                         {"000009007199254740992.000", false}}) {
    SCOPED_TRACE(c.text);
    // The limit itself does not exceed: only values above 2^53 give true.
    EXPECT_EQ(WholeNumberExceeds(c.text, std::uint64_t{1} << 53), c.exceeds);
  }
}

TEST(NumbersArgumentTest, TakesExactlyTheCountOfNumbers) {
  const Result<std::vector<double>> box =
      NumbersArgument("--box", " 1, -2 ,3e1,.5", 4, "X1,X2,Y1,Y2");
  ASSERT_TRUE(box.ok()) << box.error().detail();
  EXPECT_EQ(*box, (std::vector<double>{1, -2, 30, 0.5}));
  const Result<Point> p = PointArgument("P", "121.47,31.23");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (Point{121.47, 31.23}));
  // Empty fields count but are not numbers: ",,," has the right count of four and still fails, and
  // a trailing comma opens a fifth field.
  for (const char* text : {"1,2,3", "1,2,3,4,5", "1,2,,4", ",,,", "1;2;3;4", "1,2,3,4,"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(NumbersArgument("--box", text, 4, "X1,X2,Y1,Y2").error().detail(),
              "--box must be four numbers, X1,X2,Y1,Y2: " + Quoted(text));
  }
  EXPECT_EQ(PointArgument("P", "1").error().detail(),
            "P must be two numbers, longitude,latitude: \"1\"");
}

TEST(QuotedTest, KeepsAMessageOnOneLine) {
  EXPECT_EQ(Quoted("上海 1,2"), "\"上海 1,2\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Carriage return, newline and tab get their short escapes, other control bytes two hex digits;
  // 0x7F counts as one of them.
  EXPECT_EQ(Quoted("1\r\n2\t\x01\x7F"), "\"1\\r\\n2\\t\\x01\\x7F\"");
}

TEST(OperandsTest, StopsAtAnOptionUntilADoubleDash) {
  using Args = std::vector<std::string_view>;
  // A dash followed by a digit or a point begins a negative coordinate, and a lone dash is an
  // operand as well, so neither is taken for an option.
  EXPECT_EQ(*Operands({"-121,-31", "-", "file"}), (Args{"-121,-31", "-", "file"}));
  EXPECT_EQ(*Operands({"-.5,1"}), (Args{"-.5,1"}));
  // The first double dash is dropped and ends the search for options; a second one is an ordinary
  // operand.
  EXPECT_EQ(*Operands({"--", "-x", "--"}), (Args{"-x", "--"}));
  EXPECT_EQ(Operands({"1,1", "-k", "3"}).error().detail(), "unknown option -k");
  EXPECT_EQ(Operands({"--metric=plane"}).error().detail(), "unknown option --metric=plane");
}

}  // namespace
}  // namespace pointtool
