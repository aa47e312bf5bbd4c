/*
 * Checks the text form of a point, longitude,latitude,name, in both directions. Parsing is held
 * against a table of complete and damaged lines, formatting against literal text and by parsing
 * the result again. AppendPointLine is then compared with FormatPointLine, which leaves out the
 * line end.
 */
#include "pointfile/point_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace pointtool {
namespace {

struct LineCase {
  std::string line;
  double longitude, latitude;
  std::string name;
};

class ParsePointLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParsePointLineTest, ReadsEveryLine) {
  const LineCase& c = GetParam();
  const PointRecord record = ParsePointLine(c.line);
  EXPECT_EQ(record.longitude, c.longitude) << c.line;
  EXPECT_EQ(record.latitude, c.latitude) << c.line;
  EXPECT_EQ(record.name, c.name) << c.line;
}

// Parsing has no failure result: a missing or empty field becomes 0 or an empty name. A line
// without any comma loses even its number, so "1.5" gives 0, 0. Text after a third comma is
// dropped, and blanks are skipped in numbers but kept in names.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsePointLineTest,
    ::testing::Values(LineCase{"1.5,2.5,A", 1.5, 2.5, "A"}, LineCase{"1.5,2.5,A,B", 1.5, 2.5, "A"},
                      LineCase{"1.5,2.5", 1.5, 2.5, ""}, LineCase{"1.5,2.5,", 1.5, 2.5, ""},
                      LineCase{",2.5,A", 0, 2.5, "A"}, LineCase{"1.5,,A", 1.5, 0, "A"},
                      LineCase{"1.5", 0, 0, ""}, LineCase{"", 0, 0, ""},
                      LineCase{"121.5,31.2,  人民广场 ", 121.5, 31.2, "  人民广场 "},
                      LineCase{" 1 2 , 3e1 ,x", 12, 30, "x"}));

TEST(FormatPointLineTest, WritesNumbersInTheirShortFormAndReadsBack) {
  const PointRecord record{121.50, -31.25, " 自定义名称7 "};
  const std::string line = FormatPointLine(record);
  EXPECT_EQ(line, "121.5,-31.25, 自定义名称7 ");
  const PointRecord back = ParsePointLine(line);
  EXPECT_EQ(back.longitude, record.longitude);
  EXPECT_EQ(back.latitude, record.latitude);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(FormatPointLine({1.0 / 3, 1e-5, ""}), "0.333333333333333,1E-05,");
}

TEST(AppendPointLineTest, AppendsTheFormattedLineAndCrLfAfterWhatIsThere) {
  // The last record needs rounding to 15 digits: 129.99999999999997 becomes 130 and
  // 20.000000000000004 becomes 20.
  const std::vector<PointRecord> records = {
      {121.50, 31.25, "自定义名称1"},
      {-0.0, 1e15, ""},  // -0 is written as 0; 1E+15 in exponent form
      {1.0 / 3, -2.5e-5, " blanks kept "},
      {129.99999999999997, 20.000000000000004, "自定义名称30000"},
  };
  std::string out = "existing\r\n";
  std::string expected = out;
  for (const PointRecord& record : records) {
    AppendPointLine(out, record);
    expected += FormatPointLine(record) + "\r\n";
  }
  EXPECT_EQ(out, expected);
  const std::string first = "121.5,31.25,自定义名称1\r\n";
  // Offset 10 is the length of "existing" plus CR LF.
  EXPECT_EQ(out.substr(10, first.size()), first);
}

}  // namespace
}  // namespace pointtool
