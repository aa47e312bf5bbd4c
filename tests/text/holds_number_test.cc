#include "text/holds_number.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/number_text.h"

namespace pointtool {
namespace {

TEST(HoldsNumberTest, TellsANumberFromTheZeroOfATextWithoutOne) {
  struct Case {
    std::string_view field;
    bool holds;
  };
  for (const Case& c : {Case{"", false}, Case{"lon", false}, Case{"# x", false},
                        Case{"abc", false}, Case{"+.", false}, Case{"-", false},
                        Case{".", false}, Case{"--5", false}, Case{".-5", false},
                        Case{"e5", false}, Case{"\r5", false}, Case{"   ", false},
                        Case{"0", true}, Case{".5", true}, Case{"  7", true}, Case{"- 1", true},
                        Case{"+4", true}, Case{". 5", true}, Case{"1e", true},
                        Case{"3abc", true}, Case{"-0", true}, Case{"\t\n-.0", true}}) {
    EXPECT_EQ(HoldsNumber(c.field), c.holds) << "[" << c.field << "]";
  }
}

// Against TextToNum itself: with every digit a 1, a text reads as something other than 0
// exactly when it holds a number. Every text of up to five characters of those that matter.
TEST(HoldsNumberTest, AgreesWithTextToNumOnEveryShortText) {
  constexpr std::string_view kChars = "1.-+ e,a";
  std::string text;
  long checked = 0;
  auto each = [&](auto& self, int left) -> void {
    ++checked;
    ASSERT_EQ(HoldsNumber(text), TextToNum(text) != 0) << "[" << text << "]";
    if (left == 0) return;
    for (const char c : kChars) {
      text.push_back(c);
      self(self, left - 1);
      text.pop_back();
    }
  };
  each(each, 5);
  EXPECT_GT(checked, 30000);
}

}  // namespace
}  // namespace pointtool
