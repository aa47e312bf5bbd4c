#include "map/pixel_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/number_text.h"

namespace pointtool {
namespace {

// The pixel column of `x` in a view whose left edge is `left`, as the binning counts it.
double Column(double x, double left, double pixels_per_degree) {
  return std::floor((x - left) * pixels_per_degree);
}

// The field as it stands in a line, with 24 bytes of the line after it.
std::string InLine(const std::string& field, char end) {
  return field + end + "31.2,name\r\n" + std::string(24, '\0');
}

// Every text that the quick reader takes has the value that the full reading gives it, and so
// its pixel, in views from the whole world to a tenth of a millimetre a pixel; the values on a
// pixel's edge included, as decimals often are (100.1 at 40 pixels a degree from 100).
TEST(PixelNumberTest, TakesTheWritersFormAndPutsItOnTheFullReadingsPixel) {
  const char* const texts[] = {
      "121.441710114479", "24.0643084049225", "-121.441710114479", "0", "-0", "-0.0", "7",
      "180", "-180", "90.5", "121.25", "121.000001", "120.999999", "0.000000000000001",
      "999.999999999999", "121.123456789012", "9.007199254740992", "007.5", "1.", "12.34567890",
      "100.1", "0.3", "-0.300000000000004", "33.3333333333333", "1.00000001", "65.536"};
  struct View {
    double left, pixels_per_degree;
  };
  const View views[] = {{-180, 1200.0 / 360}, {100, 40},  {121, 4},    {121.4, 3e4},
                        {121.44171, 1e6},     {0, 1e6},   {-0.5, 7},   {999.9, 1e9}};
  for (const char* text : texts) {
    for (const char end : {',', '\r', '\n'}) {
      SCOPED_TRACE(std::string(text) + " ended by " + std::to_string(end));
      const std::string line = InLine(text, end);
      double quick = -1;
      const char* past = ReadPixelCoordinate(line.data(), quick);
      ASSERT_NE(past, nullptr);
      EXPECT_EQ(past, line.data() + std::string(text).size());
      const double full = TextToNum(text);
      EXPECT_EQ(quick, full);
      EXPECT_EQ(std::signbit(quick), std::signbit(full));
      for (const View& view : views) {
        EXPECT_EQ(Column(quick, view.left, view.pixels_per_degree),
                  Column(full, view.left, view.pixels_per_degree))
            << "left " << view.left << ", " << view.pixels_per_degree << " px/degree";
      }
    }
  }
}

// What the quick reader leaves to the full one: it reads none of these.
TEST(PixelNumberTest, LeavesEveryOtherFormToTheFullReader) {
  const char* const texts[] = {
      "1e3",      "1.5E-3",   "121.5e0",   " 121.5",          "121.5 ",         "+121.5",
      "- 121.5",  "--1",      ".5",        "-.5",             "1234.5",         "0121.5",
      "121.1234567890123456", "-0.30000000000000004", "9.999999999999999",
      "999.999999999999999", "abc",       "",                "-",
      "121.5x",   "0x1A",     "inf",       "nan",             "1.2.3",          "１２"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string line = std::string(text) + std::string(24, '\0');
    double value = -1;
    EXPECT_EQ(ReadPixelCoordinate(line.data(), value), nullptr);
    EXPECT_EQ(value, -1);
  }
}

TEST(PixelNumberTest, FindsTheFirstLineEnd) {
  struct Case {
    std::string text;
    std::size_t at;
  };
  const Case cases[] = {{"\n", 0},          {"abc\r\n", 3},       {"自定义名称12\r\n", 17},
                        {"1234567\n", 7},   {"12345678\n", 8},    {"123456789012345\r", 15},
                        {"a\rb\n", 1},      {std::string(40, 'x') + "\n", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string padded = c.text + std::string(15, '\0');
    EXPECT_EQ(FindLineEnd(padded.data()) - padded.data(), static_cast<std::ptrdiff_t>(c.at));
  }
}

}  // namespace
}  // namespace pointtool
