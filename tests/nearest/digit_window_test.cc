#include "nearest/digit_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "text/number_text.h"

namespace pointtool {
namespace {

// The field, its "," and bytes enough for the nine-byte read.
std::string Field(const std::string& number) { return number + ",31.25,name"; }

TEST(DigitWindowTest, JudgesOnlyFieldsClearlyOutside) {
  DigitWindow window;
  window.Set(121.45, 0.01 * 0.01);  // values within 0.01 of 121.45 can still win
  struct Case {
    std::string number;
    bool outside;
  };
  const Case cases[] = {
      {"121.3", false},  // "," within the first eight bytes: not judged
      {"121.3000001", true},
      {"121.4390001", true},
      {"121.4410001", false},
      {"121.4599999", false},
      {"121.4610001", true},
      {"99.99999999", true},
      {"1000.000001", true},
      {"-121.450000", true},
      {"0.000000001", true},
      {"121.45e999", false},  // not a plain number: the caller does not hand it over, but
                              // the "e" alone already keeps it from being judged
      {"12345678.5", false},  // eight integer digits
      {"121.4-5678", false},
      {"1214500.00", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window.Outside(Field(c.number).data()), c.outside) << c.number;
  }

  DigitWindow open;  // before any record: every value may win
  EXPECT_FALSE(open.Outside(Field("999.0000001").data()));
  window.Set(-73.25, 4);  // and for negative coordinates, the window mirrored
  EXPECT_FALSE(window.Outside(Field("-74.0000001").data()));
  EXPECT_TRUE(window.Outside(Field("-75.2600001").data()));
  EXPECT_TRUE(window.Outside(Field("71.0000001").data()));
  EXPECT_FALSE(window.Outside(Field("-71.2500001").data()));
}

TEST(DigitWindowTest, PassesOverOnlyValuesWhoseSquaredGapIsLarger) {
  // Any field judged outside lies farther, as the scan rounds it, than the squared distance
  // the window was set for; and most fields well outside are judged.
  std::mt19937_64 engine(11);
  std::uniform_real_distribution<double> unit(0, 1);
  int judged = 0;
  for (int round = 0; round < 200000; ++round) {
    const double p = (unit(engine) - 0.5) * 400;
    const double gap = unit(engine) < 0.1 ? 0 : std::pow(10, -8 * unit(engine));
    const double sq = gap * gap;
    DigitWindow window;
    window.Set(p, sq);
    const double v = p + (unit(engine) - 0.5) * 4 * gap + (unit(engine) < 0.01 ? 1e-12 : 0);
    const std::string number = NumToText(v);
    if (!window.Outside(Field(number).data())) continue;
    ++judged;
    const double dx = p - TextToNum(number);
    ASSERT_GT(dx * dx, sq) << "p " << p << " sq " << sq << " field " << number;
  }
  EXPECT_GT(judged, 30000);
}

}  // namespace
}  // namespace pointtool
