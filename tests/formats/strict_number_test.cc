// The strict number of a table's coordinate field, and the JSON number form the writers keep.
#include "formats/strict_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace pointtool {
namespace {

TEST(StrictNumberTest, TakesOnlyAWholeFieldThatIsANumber) {
  // `value` and `number` are compared for kNumber alone; the other cases carry 0 and "" as
  // fillers.
  struct Case {
    std::string_view field;
    StrictNumber read;
    double value;
    std::string_view number;  // the field without its blanks
  };
  // "1E400" has the form of a number but exceeds the largest double, about 1.8e308, so it is told
  // apart from text. "inf", "-nan" and "0x10" are refused although strtod would take them.
  const Case cases[] = {
      {"121.5", StrictNumber::kNumber, 121.5, "121.5"},
      {" -2e3\t", StrictNumber::kNumber, -2000, "-2e3"},
      {"+1", StrictNumber::kNumber, 1, "+1"},
      {".5", StrictNumber::kNumber, 0.5, ".5"},
      {"5.", StrictNumber::kNumber, 5, "5."},
      {"-0", StrictNumber::kNumber, -0.0, "-0"},
      {"0.1000000000000000055511151231257827", StrictNumber::kNumber, 0.1,
       "0.1000000000000000055511151231257827"},
      {"1E400", StrictNumber::kOutOfRange, 0, ""},
      {"", StrictNumber::kNotNumber, 0, ""},
      {"  ", StrictNumber::kNotNumber, 0, ""},
      {"abc", StrictNumber::kNotNumber, 0, ""},
      {"inf", StrictNumber::kNotNumber, 0, ""},
      {"-nan", StrictNumber::kNotNumber, 0, ""},
      {"0x10", StrictNumber::kNotNumber, 0, ""},
      {"1,5", StrictNumber::kNotNumber, 0, ""},
      {"1 2", StrictNumber::kNotNumber, 0, ""},
      {"1e", StrictNumber::kNotNumber, 0, ""},
      {"+-1", StrictNumber::kNotNumber, 0, ""},
      {"--1", StrictNumber::kNotNumber, 0, ""},
      {".", StrictNumber::kNotNumber, 0, ""},
      {"12a", StrictNumber::kNotNumber, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string_view field = c.field;
    // No case expects 42, so a value written on failure would show.
    double value = 42;
    EXPECT_EQ(ReadStrictNumber(field, value), c.read);
    if (c.read == StrictNumber::kNumber) {
      EXPECT_EQ(value, c.value);
      // -0.0 == 0.0, so only the sign bit shows that "-0" kept its sign.
      EXPECT_EQ(std::signbit(value), std::signbit(c.value));
      EXPECT_EQ(field, c.number);
    } else {
      // A refused field leaves both arguments untouched, its blanks included.
      EXPECT_EQ(value, 42);
      EXPECT_EQ(field, c.field);
    }
  }
}

TEST(StrictNumberTest, TellsJsonNumbers) {
  for (const std::string_view yes : {"0", "-0", "1.5", "-12e+3", "1E-5", "10"}) {
    EXPECT_TRUE(IsJsonNumber(yes)) << yes;
  }
  // "+1", ".5" and "5." pass ReadStrictNumber but are not JSON, so a field that reads as a number
  // cannot always be copied into JSON as it stands. Blanks are not skipped here.
  for (const std::string_view no : {"", "+1", ".5", "5.", "01", "1e", "-", "1.e3", "inf", " 1"}) {
    EXPECT_FALSE(IsJsonNumber(no)) << no;
  }
}

}  // namespace
}  // namespace pointtool
