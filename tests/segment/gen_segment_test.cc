#include "clicks/gen_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "clicks/gen_known_point.h"
#include "support/memory_form.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::MemoryForm;

class GenSegmentTest : public ::testing::TestWithParam<OptionButton> {};

TEST_P(GenSegmentTest, DrawsBothEndsInTheOneDegreeBoxAndReplacesTheWholeText) {
  MemoryForm form;
  form.Select(GetParam());
  RandState rand;
  for (int click = 0; click < 2000; ++click) {
    form.Type(TextBox::Text8, "1,2,3,4,typed by the user\r\n");
    GenSegment(form, rand);
    const std::string text = form.Text(TextBox::Text8);
    ASSERT_EQ(std::count(text.begin(), text.end(), ','), 3) << text;
    ASSERT_EQ(text.find_first_of(" \r\n"), std::string::npos) << text;
    for (int field : {1, 3}) {
      const double x = TextToNum(GetSubStr(text, ",", field));
      ASSERT_GE(x, 121) << text;
      ASSERT_LT(x, 122) << text;
    }
    for (int field : {2, 4}) {
      const double y = TextToNum(GetSubStr(text, ",", field));
      ASSERT_GE(y, 31) << text;
      ASSERT_LT(y, 32) << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, GenSegmentTest,
                         ::testing::Values(OptionButton::Option1, OptionButton::Option2));

TEST(GenSegmentTest, ContinuesTheSequenceWithFourDrawsInOrderAndGrowsTheText) {
  MemoryForm form;
  RandState rand, expected;
  GenKnownPoint(form, rand);  // a click of Command3 first: the segment comes from draws 3 to 6
  form.ClearEvents();
  GenSegment(form, rand);

  // Draws 3 to 6 of the sequence from its start, plus 121 or 31, worked out apart from this code
  // (24-bit draws of std::mt19937 from its default seed, in Python's doubles).
  const std::string x1 = "121.9057918787", y1 = "31.8350085616112";
  const std::string x2 = "121.126986801624", y2 = "31.9688677191734";
  for (int draw = 0; draw < 6; ++draw) Rand01(expected);
  EXPECT_EQ(Rand01(rand), Rand01(expected)) << "a click must take exactly four draws";

  const std::string steps[] = {"", x1, x1 + "," + y1, x1 + "," + y1 + "," + x2,
                               x1 + "," + y1 + "," + x2 + "," + y2};
  const auto& events = form.Events();
  ASSERT_EQ(events.size(), std::size(steps));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, MemoryForm::Event::Kind::SetText);
    EXPECT_EQ(events[i].box, TextBox::Text8);
    EXPECT_EQ(events[i].text, steps[i]);
  }
}

// The segment is drawn in the box of the 1-degree known point, so the first segment of a run is
// the first two such points joined.
TEST(GenSegmentTest, FirstSegmentIsTheFirstTwoOneDegreeKnownPoints) {
  MemoryForm points;
  points.Select(OptionButton::Option2);
  RandState for_points;
  GenKnownPoint(points, for_points);
  const std::string first = points.Text(TextBox::Text1);
  GenKnownPoint(points, for_points);
  const std::string second = points.Text(TextBox::Text1);

  MemoryForm segment;
  RandState for_segment;
  GenSegment(segment, for_segment);
  EXPECT_EQ(segment.Text(TextBox::Text8), first + "," + second);
}

}  // namespace
}  // namespace pointtool
