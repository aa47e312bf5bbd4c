// Whether a field holds a number by TextToNum's rule: what the lines reader counts as a line
// without a number in field 1 or 2.
#include "text/holds_number.h"

#include <gtest/gtest.h>

#include <string_view>

#include "text/number_text.h"

namespace pointtool {
namespace {

TEST(HoldsNumberTest, AgreesWithTextToNum) {
  struct Case {
    std::string_view field;
    bool holds;
  };
  const Case cases[] = {
      {"", false},      {"lon", false},   {"# comment", false}, {" \t", false},
      {"-", false},     {"+", false},     {".", false},         {"-.", false},
      {"e5", false},    {"inf", false},   {"nan", false},       {"x1", false},
      {"--1", false},   {"+-1", false},   {".-1", false},       {"..1", false},
      {"- x", false},   {"1", true},      {" -1", true},        {"+ 2", true},
      {".5", true},     {"-.5", true},    {"5.", true},         {"1 2", true},
      {"\t\n3", true},  {"0", true},      {"-0", true},         {"1e", true},
      {"0x10", true},   {"7abc", true},   {"- . 5", true},      {"1E400", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsNumber(c.field), c.holds) << "\"" << c.field << "\"";
    // A field without a number reads as 0.
    if (!c.holds) {
      EXPECT_EQ(TextToNum(c.field), 0.0) << "\"" << c.field << "\"";
    }
  }
}

}  // namespace
}  // namespace pointtool
