#include "nearest/plain_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "text/number_text.h"

namespace pointtool {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct PlainCase {
  std::string text;  // a field and what follows it
  int taken;         // characters ParsePlainNumber takes; -1 when it leaves the text to TextToNum
};

class ParsePlainNumberTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(ParsePlainNumberTest, TakesOnlyWhatTextToNumReadsTheSameWay) {
  const PlainCase& c = GetParam();
  double value = 42;
  const char* end = ParsePlainNumber(c.text.data(), c.text.data() + c.text.size(), value);
  if (c.taken < 0) {
    EXPECT_EQ(end, nullptr) << c.text;
    EXPECT_EQ(value, 42) << c.text;
    return;
  }
  ASSERT_NE(end, nullptr) << c.text;
  EXPECT_EQ(end - c.text.data(), c.taken) << c.text;
  const double expected =
      TextToNum(std::string_view(c.text).substr(0, static_cast<std::size_t>(c.taken)));
  EXPECT_TRUE(SameBits(value, expected)) << c.text << ": " << value << " vs " << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsePlainNumberTest,
    ::testing::Values(PlainCase{"121.473701245613,31.2", 16}, PlainCase{"-0,", 2},
                      PlainCase{".5\r\n", 2}, PlainCase{"5.,", 2}, PlainCase{"-.5,", 3},
                      PlainCase{"1E+15,", 5}, PlainCase{"2.5e-05\n", 7}, PlainCase{"1e,", 1},
                      PlainCase{"1.2.3,", 3}, PlainCase{"0012", 4},
                      PlainCase{"121.45678901234567890123,", 24},
                      // left to TextToNum: out of range, words, blanks, a plus, no digit
                      PlainCase{"1e400,", -1}, PlainCase{"1e-400,", -1}, PlainCase{"inf,", -1},
                      PlainCase{"-inf,", -1}, PlainCase{"nan,", -1}, PlainCase{"Infinity", -1},
                      PlainCase{" 1,", -1}, PlainCase{"+1,", -1}, PlainCase{"-", -1},
                      PlainCase{".", -1}, PlainCase{"-,", -1}, PlainCase{",", -1},
                      PlainCase{"\r\n", -1}, PlainCase{"0x10", 1}));

TEST(ParsePlainNumberTest, AgreesWithTextToNumOnRandomFields) {
  // Fields of number-like characters: whenever the fast path takes a whole field, it must read
  // the very value (bits, sign of zero) that TextToNum reads.
  std::mt19937 engine(7);
  const std::string alphabet = "0123456789012345678901234567890.-+eE n";
  int taken = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string field(1 + engine() % 24, ' ');
    for (char& c : field) c = alphabet[engine() % alphabet.size()];
    const std::string text = field + ",";
    double value = 0;
    const char* end = ParsePlainNumber(text.data(), text.data() + text.size(), value);
    if (end != text.data() + field.size()) continue;
    ++taken;
    ASSERT_TRUE(SameBits(value, TextToNum(field))) << field;
  }
  EXPECT_GT(taken, 1000);  // the loop checked something

  for (int round = 0; round < 100000; ++round) {  // everything the writer writes is taken
    double x;
    const std::uint64_t bits = (std::uint64_t{engine()} << 32) | engine();
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = NumToText(x) + ",";
    double value = 0;
    ASSERT_EQ(ParsePlainNumber(text.data(), text.data() + text.size(), value),
              text.data() + text.size() - 1)
        << text;
    ASSERT_TRUE(SameBits(value, TextToNum(text))) << text;
  }
}

}  // namespace
}  // namespace pointtool
