#include "clicks/calc_foot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "clicks/gen_known_point.h"
#include "clicks/gen_segment.h"
#include "geometry/metres_per_degree.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::MemoryForm;
using Kind = MemoryForm::Event::Kind;

// The texts of Text9, from the texts of their numbers. The distances of the tables were worked
// out apart from this code, in Python's doubles, and written as NumToText writes them.
std::string OnSegment(const std::string& fx, const std::string& fy, const std::string& distance) {
  return "垂足：X:" + fx + ",Y:" + fy + ",在线段上,距离:" + distance;
}
std::string OffSegment(const std::string& fx, const std::string& fy) {
  return "垂足：X:" + fx + ",Y:" + fy + ",不在线段上";
}
std::string Nearest(const std::string& ex, const std::string& ey, const std::string& distance) {
  return ",最近点：X:" + ex + "Y:" + ey + "距离:" + distance;
}

struct Foot {
  const char* what;
  std::string point;    // Text1
  std::string segment;  // Text8
  std::string result;   // Text9 afterwards
};

class CalcFootTest : public ::testing::TestWithParam<Foot> {};

TEST_P(CalcFootTest, WritesFootVerdictAndDistance) {
  const Foot& c = GetParam();
  MemoryForm form;
  form.Type(TextBox::Text1, c.point);
  form.Type(TextBox::Text8, c.segment);
  CalcFoot(form);
  EXPECT_EQ(form.Text(TextBox::Text9), c.result);
  EXPECT_TRUE(form.Messages().empty());
}

constexpr const char* kOneDegree = "111319.9338";       // MetresPerDegree
constexpr const char* kSqrt2Degrees = "157430.160142435";  // √2 × MetresPerDegree
constexpr const char* kSqrt10Degrees = "352024.539787163";

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcFootTest,
    ::testing::Values(
        // The foot is exactly the first end: inside, as the bounds are inclusive.
        Foot{"OnTheFirstEnd", "0,2", "1,1,3,3",
             OnSegment("1", "1", kSqrt2Degrees)},
        // Foot (0.5, 0.5): d1 = 0.5 < d2 = 12.5, and P is one degree from (1, 1).
        Foot{"OffBeforeTheFirstEnd", "0,1", "1,1,3,3",
             OffSegment("0.5", "0.5") + Nearest("1", "1", kOneDegree)},
        // Foot (5, 5): d1 = 32 > d2 = 8; the distance is from P to (3, 3), not from the foot.
        Foot{"OffPastTheSecondEnd", "6,4", "1,1,3,3",
             OffSegment("5", "5") + Nearest("3", "3", kSqrt10Degrees)},
        Foot{"EndsSwapped", "6,4", "3,3,1,1",
             OffSegment("5", "5") + Nearest("3", "3", kSqrt10Degrees)},
        // Missing fields read as 0: the second end is (0, 0), and so is the foot.
        Foot{"TwoFieldsOnly", "0,0", "1,2", OnSegment("0", "0", "0")},
        Foot{"TwoFieldsOnlyAndPointWithoutComma", "生成已知点P", "1,2", OnSegment("0", "0", "0")},
        Foot{"FieldsAfterTheFourthIgnored", "6,4", "1,1,3,3,99,abc",
             OffSegment("5", "5") + Nearest("3", "3", kSqrt10Degrees)},
        // The end is written as the number read, not as typed.
        Foot{"EndShownInNumberForm", "0,1", "1.50,1.50,3,3",
             OffSegment("0.5", "0.5") + Nearest("1.5", "1.5", "176012.269893581")},  // √2.5
        // The foot's x is the second end's exactly, its y one unit in the last place past it:
        // off the segment, though both show as the end's.
        Foot{"FootJustPastTheSecondEnd", "2.1,-1.5", "4.5,-4.4,1.5,-2.4",
             OffSegment("1.5", "-2.4") + Nearest("1.5", "-2.4", "120410.918789147")},
        Foot{"NegativeSlope", "0,0", "0,2,2,0", OnSegment("1", "1", kSqrt2Degrees)},
        // A vertical segment's foot is (x1, py), a horizontal one's (px, y1); the rest is as for
        // any segment. The texts were worked out apart from this code, in Python's doubles.
        Foot{"VerticalInsideEast", "121.7,31.5", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.5,在线段上,距离:22263.9867600003"},
        Foot{"VerticalInsideWest", "121.25,31.4", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.4,在线段上,距离:27829.98345"},
        Foot{"VerticalAtTheFirstEnd", "121.25,31.2", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.2,在线段上,距离:27829.98345"},
        Foot{"VerticalAtTheSecondEnd", "121.9,31.8", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.8,在线段上,距离:44527.9735200006"},
        Foot{"VerticalBeyondTheFirstEnd", "121.6,31.1", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.1,不在线段上,最近点：X:121.5Y:31.2距离:15743.0160142429"},
        Foot{"VerticalBeyondTheSecondEnd", "121.3,32", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:32,不在线段上,最近点：X:121.5Y:31.8距离:31486.0320284872"},
        Foot{"VerticalSouthwardBeyondItsFirstEnd", "121.3,32", "121.5,31.8,121.5,31.2",
             "垂足：X:121.5,Y:32,不在线段上,最近点：X:121.5Y:31.8距离:31486.0320284872"},
        Foot{"VerticalPointOnTheSegment", "121.5,31.6", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:31.6,在线段上,距离:0"},
        Foot{"VerticalPointOnTheLineBeyond", "121.5,30.5", "121.5,31.2,121.5,31.8",
             "垂足：X:121.5,Y:30.5,不在线段上,最近点：X:121.5Y:31.2距离:77923.9536599999"},
        // 0 and -0 are the same x: vertical, where x2 - x1 is 0.
        Foot{"VerticalAtSignedZeros", "5,2", "0,1,-0,3", "垂足：X:0,Y:2,在线段上,距离:556599.669"},
        Foot{"HorizontalInsideNorth", "121.4,31.7", "121.2,31.5,121.8,31.5",
             "垂足：X:121.4,Y:31.5,在线段上,距离:22263.9867599999"},
        Foot{"HorizontalInsideSouth", "121.65,31.05", "121.2,31.5,121.8,31.5",
             "垂足：X:121.65,Y:31.5,在线段上,距离:50093.9702099999"},
        Foot{"HorizontalAtTheFirstEnd", "121.2,31.9", "121.2,31.5,121.8,31.5",
             "垂足：X:121.2,Y:31.5,在线段上,距离:44527.9735199998"},
        Foot{"HorizontalAtTheSecondEnd", "121.8,31.3", "121.2,31.5,121.8,31.5",
             "垂足：X:121.8,Y:31.5,在线段上,距离:22263.9867599999"},
        Foot{"HorizontalBeyondTheFirstEnd", "121.1,31.3", "121.2,31.5,121.8,31.5",
             "垂足：X:121.1,Y:31.5,不在线段上,最近点：X:121.2Y:31.5距离:24891.893922758"},
        Foot{"HorizontalBeyondTheSecondEnd", "122.3,31.6", "121.2,31.5,121.8,31.5",
             "垂足：X:122.3,Y:31.5,不在线段上,最近点：X:121.8Y:31.5距离:56762.2514698057"},
        Foot{"HorizontalWestwardBeyondItsFirstEnd", "122.3,31.6", "121.8,31.5,121.2,31.5",
             "垂足：X:122.3,Y:31.5,不在线段上,最近点：X:121.8Y:31.5距离:56762.2514698057"},
        Foot{"HorizontalPointOnTheSegment", "121.35,31.5", "121.2,31.5,121.8,31.5",
             "垂足：X:121.35,Y:31.5,在线段上,距离:0"},
        Foot{"HorizontalPointOnTheLineBeyond", "120,31.5", "121.2,31.5,121.8,31.5",
             "垂足：X:120,Y:31.5,不在线段上,最近点：X:121.2Y:31.5距离:133583.92056"},
        // Ends 1E-9 apart keep the slope formula, digit for digit: its foot y is 3E-6 from the
        // exact 31.5000000003.
        Foot{"NearVertical", "121.7,31.5", "121.5,31.2,121.500000001,31.8",
             "垂足：X:121.5000000005,Y:31.5000030517578,在线段上,距离:22263.9867069312"},
        Foot{"NearHorizontal", "121.4,31.7", "121.2,31.5,121.8,31.500000001",
             "垂足：X:121.400000000333,Y:31.5000000003333,在线段上,距离:22263.9867228933"}),
    testing::NameByWhat());

struct OrderCase {
  const char* point;    // Text1
  const char* segment;  // Text8
  const char* foot;     // how Text9 begins
};

// The last digit shown depends on the order of the operations: px / k in place of the
// reciprocal of k times px would give the first row's foot x as -8.89007251153592, and
// (fx - x1) * k in place of the difference of the two products the foot y of the other two as
// 0.546153846153846 and -0.0452782193958683.
TEST(CalcFootTest, KeepsTheOrderOfOperations) {
  for (const OrderCase& c :
       {OrderCase{"-7.2,7.8", "6.1,-2.4,-2,0.8", "垂足：X:-8.89007251153593,Y:3.52200395517469,"},
        OrderCase{"5,2.5", "9.7,3.2,4.9,-4", "垂足：X:7.93076923076923,Y:0.546153846153847,"},
        OrderCase{"3.2,0.4", "-4.6,-9.6,-4.9,-4",
                  "垂足：X:-5.11186009538951,Y:-0.0452782193958594,"}}) {
    MemoryForm form;
    form.Type(TextBox::Text1, c.point);
    form.Type(TextBox::Text8, c.segment);
    CalcFoot(form);
    EXPECT_TRUE(form.Text(TextBox::Text9).starts_with(c.foot)) << form.Text(TextBox::Text9);
  }
}

// A foot far out on the line is as far from both ends in double precision: the second end wins.
// The foot is (1E20, 1E20), on the line through (0, 0) and (1, 1); its squared distances to the
// two ends are both 2E40, and P's distance to (1, 1) is √2 × 1E20 degrees.
TEST(CalcFootTest, EqualSquaredDistancesTakeTheSecondEnd) {
  const double f = 1E20;
  ASSERT_EQ(f * f + f * f, (f - 1) * (f - 1) + (f - 1) * (f - 1)) << "the case needs a tie";

  MemoryForm form;
  form.Type(TextBox::Text1, "1E20,1E20");
  form.Type(TextBox::Text8, "0,0,1,1");
  CalcFoot(form);
  EXPECT_EQ(form.Text(TextBox::Text9),
            OffSegment("1E+20", "1E+20") + Nearest("1", "1", "1.57430160142435E+25"));
}

// A window whose Text9 adds a mark to every text it is given, as a box that alters what it
// shows would: the nearer end must be appended to what the box holds, not to a private copy.
class MarkingForm : public MemoryForm {
 public:
  void SetText(TextBox box, std::string_view text) override {
    if (box == TextBox::Text9) {
      MemoryForm::SetText(box, std::string(text) + "|");
    } else {
      MemoryForm::SetText(box, text);
    }
  }
};

TEST(CalcFootTest, WritesOnceOnTheSegmentAndAppendsToTheShownTextOffIt) {
  {
    MemoryForm form;
    form.Type(TextBox::Text1, "0,2");
    form.Type(TextBox::Text8, "1,1,3,3");
    CalcFoot(form);
    ASSERT_EQ(form.Events().size(), 1u);
    EXPECT_EQ(form.Events()[0].kind, Kind::SetText);
    EXPECT_EQ(form.Events()[0].box, TextBox::Text9);
  }
  MarkingForm form;
  form.Type(TextBox::Text1, "0,1");
  form.Type(TextBox::Text8, "1,1,3,3");
  CalcFoot(form);
  EXPECT_EQ(form.Events().size(), 2u);
  EXPECT_EQ(form.Text(TextBox::Text9),
            OffSegment("0.5", "0.5") + "|" + Nearest("1", "1", kOneDegree) + "|");
}

struct Fault {
  const char* what;
  std::string point;                   // Text1
  std::optional<std::string> segment;  // Text8; nothing keeps the window's initial text
  std::string message;
  std::optional<std::string> written;  // Text9 afterwards; nothing: as it was before
};

class CalcFootFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(CalcFootFaultTest, WarnsOnceAndWritesNothingMore) {
  const Fault& c = GetParam();
  const std::string before = "上一次的结果";
  MemoryForm form;
  form.Type(TextBox::Text1, c.point);
  if (c.segment) form.Type(TextBox::Text8, *c.segment);
  form.Type(TextBox::Text9, before);
  std::string shown_meanwhile;
  form.while_message_shown = [&](const MemoryForm& f) { shown_meanwhile = f.Text(TextBox::Text9); };

  CalcFoot(form);

  const std::string expected = c.written.value_or(before);
  EXPECT_EQ(form.Text(TextBox::Text9), expected);
  EXPECT_EQ(shown_meanwhile, expected);
  const auto& events = form.Events();
  ASSERT_EQ(events.size(), c.written ? 2u : 1u);
  if (c.written) {
    EXPECT_EQ(events[0].kind, Kind::SetText);
  }
  EXPECT_EQ(events.back().kind, Kind::Message);
  EXPECT_EQ(events.back().icon, MessageIcon::Warning);
  EXPECT_EQ(events.back().text, c.message);
}

const std::string kNoFootRange = "无法计算垂足：坐标数值太大或太小，超出了可以计算的范围。";
const std::string kNoDistanceRange = "无法计算距离：坐标数值太大，超出了可以计算的范围。";

INSTANTIATE_TEST_SUITE_P(
    Faults, CalcFootFaultTest,
    ::testing::Values(
        // The initial text holds no comma: four zeros, both ends at (0, 0).
        Fault{"InitialSegmentText", "121.5,31.5", std::nullopt,
              "无法计算垂足：线段的两个端点重合（都是X:0,Y:0），不能确定一条直线。", std::nullopt},
        Fault{"EndsCoincide", "121.5,31.5", "121.25,31.75,121.25,31.75",
              "无法计算垂足：线段的两个端点重合（都是X:121.25,Y:31.75），不能确定一条直线。",
              std::nullopt},
        // A point read as infinite is the reason, not the ends.
        Fault{"PointReadsAsInfiniteEndsCoincide", "1E400,31.5", "121.25,31.75,121.25,31.75",
              kNoFootRange, std::nullopt},
        Fault{"SlopeOverflows", "0,0", "0,0,1E-300,1E300", kNoFootRange, std::nullopt},
        // Underflow is no fault, but the zero slope then divides 1.
        Fault{"SlopeUnderflowsToZero", "0,0", "0,0,1E300,1E-300", kNoFootRange, std::nullopt},
        // x2 - x1 overflows and the slope comes out as a finite 0.
        Fault{"SpanOverflows", "0,0", "-1E308,0,1E308,1", kNoFootRange, std::nullopt},
        Fault{"SlopeTimesX1Overflows", "0,0", "1E308,0,1.5E308,1E308", kNoFootRange,
              std::nullopt},
        // The foot's x is finite; its y overflows.
        Fault{"FootYOverflows", "1E308,1E308", "-1.7E308,0,-0.7E308,1E308", kNoFootRange,
              std::nullopt},
        // Too large for a double: infinity, which would otherwise run on without any fault.
        Fault{"PointReadsAsInfinite", "1E400,31", "121,31,122,32", kNoFootRange, std::nullopt},
        Fault{"SegmentReadsAsInfinite", "121.5,31.5", "121,31,-1E999,32", kNoFootRange,
              std::nullopt},
        // Both x read as infinite: too large, not vertical.
        Fault{"BothEndsReadAsInfinite", "121.5,31.5", "1E999,31,1E999,32", kNoFootRange,
              std::nullopt},
        Fault{"PointReadsAsInfiniteBesideAVerticalSegment", "121.5,1E400", "121.5,31,121.5,32",
              kNoFootRange, std::nullopt},
        // Foot (0, 0) on the segment; P is out of range of the squares.
        Fault{"DistanceToFootOverflows", "-1E308,1E308", "-1,-1,1,1", kNoDistanceRange,
              std::nullopt},
        // Foot (1E200, 1E200) off the segment: the first text stays.
        Fault{"SquaredDistanceFromFootOverflows", "1E200,1E200", "0,0,1,1", kNoDistanceRange,
              OffSegment("1E+200", "1E+200")},
        // Foot (0.5, 0) off the segment (P's 1 is lost beside 1E155 in the formula): d1
        // overflows, although the nearer end (0, 0) and the distance from P to it do not.
        Fault{"SquaredDistanceToTheFarEndOverflows", "1,1", "-1E155,-1E155,0,0", kNoDistanceRange,
              OffSegment("0.5", "0")},
        // Foot (0, 0) off the segment, nearer end (1, 1), P out of range of the squares.
        Fault{"DistanceToNearerEndOverflows", "1E308,-1E308", "1,1,3,3", kNoDistanceRange,
              OffSegment("0", "0")},
        // Foot (-1E308, 0) on a vertical segment, 2E308 from P.
        Fault{"VerticalDistanceToFootOverflows", "1E308,0", "-1E308,-1,-1E308,1",
              kNoDistanceRange, std::nullopt},
        // Foot (5, 1E308) off a horizontal segment, nearer end (1, 1E308), 2E308 from P in y.
        Fault{"HorizontalDistanceToNearerEndOverflows", "5,-1E308", "0,1E308,1,1E308",
              kNoDistanceRange, OffSegment("5", "1E+308")}),
    testing::NameByWhat());

// Against the projection of P on the segment's direction, worked out independently, for the
// points and segments the buttons draw.
TEST(CalcFootTest, AgreesWithTheProjectionForDrawnPointsAndSegments) {
  MemoryForm form;
  form.Select(OptionButton::Option2);
  RandState rand;
  int on = 0, off = 0;
  for (int click = 0; click < 500; ++click) {
    GenKnownPoint(form, rand);
    GenSegment(form, rand);
    CalcFoot(form);
    const std::string p = form.Text(TextBox::Text1), s = form.Text(TextBox::Text8);
    const double px = NumberField(p, 1), py = NumberField(p, 2);
    const double x1 = NumberField(s, 1), y1 = NumberField(s, 2);
    const double x2 = NumberField(s, 3), y2 = NumberField(s, 4);
    ASSERT_TRUE(x1 != x2 && y1 != y2) << s;

    const double dx = x2 - x1, dy = y2 - y1;
    const double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    if (std::abs(t) < 1E-9 || std::abs(t - 1) < 1E-9) continue;  // too close to call
    const double fx = x1 + t * dx, fy = y1 + t * dy;

    const std::string text = form.Text(TextBox::Text9);
    auto after = [&](const std::string& label) {
      const std::size_t at = text.find(label);
      EXPECT_NE(at, std::string::npos) << text;
      return at == std::string::npos ? NAN
                                     : TextToNum(std::string_view(text).substr(at + label.size()));
    };
    EXPECT_NEAR(after("垂足：X:"), fx, 1E-9) << text;
    EXPECT_NEAR(after(",Y:"), fy, 1E-9) << text;
    if (t > 0 && t < 1) {
      ++on;
      EXPECT_NE(text.find(",在线段上,距离:"), std::string::npos) << text;
      EXPECT_NEAR(after("距离:"), std::hypot(px - fx, py - fy) * MetresPerDegree, 1E-3) << text;
    } else {
      ++off;
      EXPECT_NE(text.find(",不在线段上,最近点：X:"), std::string::npos) << text;
      const double ex = t < 0 ? x1 : x2, ey = t < 0 ? y1 : y2;
      EXPECT_NE(text.find("最近点：X:" + NumToText(ex) + "Y:" + NumToText(ey) + "距离:"),
                std::string::npos)
          << text;
      EXPECT_NEAR(after("距离:"), std::hypot(px - ex, py - ey) * MetresPerDegree, 1E-3) << text;
    }
  }
  EXPECT_GT(on, 50);
  EXPECT_GT(off, 50);
}

}  // namespace
}  // namespace pointtool
