#include "text/plain_number.h"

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

// Bytes after a field, after a separator: with enough of them the number is read a word at a time,
// with few of them byte by byte. Both ways must read the same.
const std::string kPadding = ",9.9e9,123456789012345678901234567890";

class ParsePlainNumberTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(ParsePlainNumberTest, TakesOnlyWhatTextToNumReadsTheSameWay) {
  const PlainCase& c = GetParam();
  for (const std::string& text : {c.text, c.text + kPadding}) {
    double value = 42;
    const char* end = ParsePlainNumber(text.data(), text.data() + text.size(), value);
    if (c.taken < 0) {
      EXPECT_EQ(end, nullptr) << text;
      EXPECT_EQ(value, 42) << text;
      continue;
    }
    ASSERT_NE(end, nullptr) << text;
    EXPECT_EQ(end - text.data(), c.taken) << text;
    const double expected =
        TextToNum(std::string_view(text).substr(0, static_cast<std::size_t>(c.taken)));
    EXPECT_TRUE(SameBits(value, expected)) << text << ": " << value << " vs " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsePlainNumberTest,
    ::testing::Values(PlainCase{"121.473701245613,31.2", 16}, PlainCase{"-0,", 2},
                      PlainCase{".5\r\n", 2}, PlainCase{"5.,", 2}, PlainCase{"-.5,", 3},
                      PlainCase{"1E+15,", 5}, PlainCase{"2.5e-05\n", 7}, PlainCase{"1e,", 1},
                      PlainCase{"1.2.3,", 3}, PlainCase{"0012", 4}, PlainCase{"1234567.5,", 9},
                      PlainCase{"12345678.5,", 10}, PlainCase{"0.1234567890123456789,", 21},
                      PlainCase{"9007199254740993,", 16},  // 2^53 + 1: rounds to even
                      PlainCase{"121.45678901234567890123,", 24},
                      // left to TextToNum: out of range, words, blanks, a plus, no digit
                      PlainCase{"1e400,", -1}, PlainCase{"1e-400,", -1}, PlainCase{"inf,", -1},
                      PlainCase{"-inf,", -1}, PlainCase{"nan,", -1}, PlainCase{"Infinity", -1},
                      PlainCase{" 1,", -1}, PlainCase{"+1,", -1}, PlainCase{"-", -1},
                      PlainCase{".", -1}, PlainCase{"-,", -1}, PlainCase{",", -1},
                      PlainCase{".e5,", -1}, PlainCase{"\r\n", -1}, PlainCase{"0x10", 1}));

// A random plain number: sign, up to 9 integer digits, maybe a point and up to 20 fraction
// digits, sometimes an exponent; or, now and then, a run of number-like characters.
std::string RandomField(std::mt19937& engine) {
  auto pick = [&](unsigned n) { return engine() % n; };
  std::string field;
  if (pick(4) == 0) {
    // with the neighbours of the digits, "/" and ":"
    const std::string alphabet = "0123456789012345678901234567890123456789.-+eE n/:";
    field.resize(1 + pick(24));
    for (char& c : field) c = alphabet[pick(alphabet.size())];
    return field;
  }
  if (pick(3) == 0) field += '-';
  for (unsigned i = pick(10); i > 0; --i) field += static_cast<char>('0' + pick(10));
  if (pick(4) != 0) {
    field += '.';
    for (unsigned i = pick(21); i > 0; --i) field += static_cast<char>('0' + pick(10));
  }
  if (pick(10) == 0) field += (pick(2) ? "e" : "E-") + std::to_string(pick(400));
  return field;
}

TEST(ParsePlainNumberTest, AgreesWithTextToNumOnRandomFields) {
  // Whenever the fast path takes a whole field, it must read the very value (bits, sign of
  // zero) that TextToNum reads; and it must take every plain number in range.
  std::mt19937 engine(7);
  int taken = 0;
  for (int round = 0; round < 300000; ++round) {
    const std::string field = RandomField(engine);
    std::string text = field + ",";
    for (unsigned i = engine() % 32; i > 0; --i) text += kPadding[engine() % kPadding.size()];
    double value = 0;
    const char* end = ParsePlainNumber(text.data(), text.data() + text.size(), value);
    if (end != text.data() + field.size()) continue;
    ++taken;
    ASSERT_TRUE(SameBits(value, TextToNum(field))) << text;
  }
  EXPECT_GT(taken, 150000);  // most of the plain ones: the loop checked something

  for (int round = 0; round < 100000; ++round) {  // everything the writer writes is taken
    double x;
    const std::uint64_t bits = (std::uint64_t{engine()} << 32) | engine();
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string number = NumToText(x);
    const std::string text = number + "," + kPadding.substr(0, engine() % kPadding.size());
    double value = 0;
    ASSERT_EQ(ParsePlainNumber(text.data(), text.data() + text.size(), value),
              text.data() + number.size())
        << text;
    ASSERT_TRUE(SameBits(value, TextToNum(text))) << text;
  }
}

}  // namespace
}  // namespace pointtool
