#include "clicks/gen_known_point.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/memory_form.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::MemoryForm;

struct Box {
  OptionButton option;
  double x_min, x_max, y_min, y_max;
};

class GenKnownPointTest : public ::testing::TestWithParam<Box> {};

TEST_P(GenKnownPointTest, DrawsInTheChosenBoxAndReplacesTheWholeText) {
  const Box& box = GetParam();
  MemoryForm form;
  form.Select(box.option);
  RandState rand;
  for (int click = 0; click < 2000; ++click) {
    form.Type(TextBox::Text1, "12,34,typed by the user");
    GenKnownPoint(form, rand);
    const std::string text = form.Text(TextBox::Text1);
    ASSERT_EQ(std::count(text.begin(), text.end(), ','), 1) << text;
    ASSERT_EQ(text.find(' '), std::string::npos) << text;
    const double x = TextToNum(GetSubStr(text, ",", 1));
    const double y = TextToNum(GetSubStr(text, ",", 2));
    ASSERT_GE(x, box.x_min) << text;
    ASSERT_LT(x, box.x_max) << text;
    ASSERT_GE(y, box.y_min) << text;
    ASSERT_LT(y, box.y_max) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, GenKnownPointTest,
                         ::testing::Values(Box{OptionButton::Option1, 121.4, 121.5, 31.2, 31.3},
                                           Box{OptionButton::Option2, 121, 122, 31, 32}));

// The third and fourth values of the sequence from its start are 0.9057918787002563 and
// 0.8350085616111755 (24-bit draws of std::mt19937 from its default seed). The texts were worked
// out apart from this code, in Python's doubles: x = r * 0.1 + 121.4 or r + 121, and likewise y.
struct SecondClickCase {
  OptionButton option;
  const char* x;
  const char* y;
};

TEST(GenKnownPointTest, TakesTwoDrawsLongitudeFirstAndWritesInThreeSteps) {
  for (const SecondClickCase& c : {SecondClickCase{OptionButton::Option1, "121.49057918787",
                                                   "31.2835008561611"},
                                   SecondClickCase{OptionButton::Option2, "121.9057918787",
                                                   "31.8350085616112"}}) {
    MemoryForm form;
    form.Select(c.option);
    RandState rand, expected;
    GenKnownPoint(form, rand);
    GenKnownPoint(form, rand);

    const std::string x = c.x, y = c.y;
    EXPECT_EQ(form.Text(TextBox::Text1), x + "," + y);
    for (int draw = 0; draw < 4; ++draw) Rand01(expected);  // the two clicks' draws
    EXPECT_EQ(Rand01(rand), Rand01(expected)) << "a click must take exactly two draws";

    // The second click: emptied, then x, then x,y; nothing else is touched.
    const auto& events = form.Events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[3].text, "");
    EXPECT_EQ(events[4].text, x);
    EXPECT_EQ(events[5].text, x + "," + y);
    for (const auto& event : events) {
      EXPECT_EQ(event.kind, MemoryForm::Event::Kind::SetText);
      EXPECT_EQ(event.box, TextBox::Text1);
    }
  }
}

}  // namespace
}  // namespace pointtool
