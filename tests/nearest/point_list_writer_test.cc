/*
 * Checks that formatted point lines, each closed by CR LF, are appended to a string without
 * disturbing what it already holds.
 */
#include "nearest/point_list_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pointtool {
namespace {

TEST(AppendPointLineTest, AppendsTheFormattedLineAndCrLfAfterWhatIsThere) {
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
  // The loop takes its expectation from FormatPointLine itself, so one line is also spelled out;
  // it starts at offset 10, after the 10 bytes of "existing\r\n".
  const std::string first = "121.5,31.25,自定义名称1\r\n";
  EXPECT_EQ(out.substr(10, first.size()), first);
}

}  // namespace
}  // namespace pointtool
