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
                      // the edges of a double's range, and the slow path's limits on digits
                      PlainCase{"1.7976931348623157e308,", 22}, PlainCase{"1e+308,", 6},
                      PlainCase{"2.2250738585072011e-308,", 23}, PlainCase{"4.9e-324,", 8},
                      PlainCase{"2.4703282292062328e-324,", 23},  // just over half: rounds up
                      PlainCase{"00000000000000000000001.5,", 25},
                      PlainCase{"0.00000000000000000000001,", 25},  // 23 fraction digits
                      PlainCase{"1234567.123456789012,", 20},      // 19 digits
                      PlainCase{"1234567.1234567890123,", 21},     // 20 digits
                      PlainCase{"9007199254740992.5,", 18}, PlainCase{"123456789012345678,", 18},
                      PlainCase{"-0.0e0,", 6}, PlainCase{"1E-5,", 4},
                      // left to TextToNum: out of range, words, blanks, a plus, no digit
                      PlainCase{"1e400,", -1}, PlainCase{"1e-400,", -1}, PlainCase{"inf,", -1},
                      PlainCase{"1.7976931348623159e308,", -1},   // rounds to infinity
                      PlainCase{"2.4703282292062327e-324,", -1},  // just under half: to zero
                      PlainCase{"-1e-400,", -1},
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

// Whether `field` is all one plain number: an optional "-", digits with at most one "." and at
// least one digit, then optionally E or e, an optional sign and digits. `nonzero` tells whether
// a digit before the exponent is not 0.
bool IsPlainNumber(const std::string& field, bool& nonzero) {
  std::size_t i = 0, digits = 0;
  nonzero = false;
  auto digit = [&] { return i < field.size() && field[i] >= '0' && field[i] <= '9'; };
  if (i < field.size() && field[i] == '-') ++i;
  for (; digit(); ++i, ++digits) nonzero |= field[i] != '0';
  if (i < field.size() && field[i] == '.') {
    for (++i; digit(); ++i, ++digits) nonzero |= field[i] != '0';
  }
  if (digits == 0) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    if (!digit()) return false;
    while (digit()) ++i;
  }
  return i == field.size();
}

TEST(ParsePlainNumberTest, AgreesWithTextToNumOnRandomFields) {
  // Whenever the fast path takes a whole field, it must read the very value (bits, sign of
  // zero) that TextToNum reads; and it must take every plain number whose value a double holds
  // (neither infinite nor a nonzero number gone to zero).
  std::mt19937 engine(7);
  int taken = 0, plain = 0;
  for (int round = 0; round < 300000; ++round) {
    const std::string field = RandomField(engine);
    std::string text = field + ",";
    for (unsigned i = engine() % 32; i > 0; --i) text += kPadding[engine() % kPadding.size()];
    double value = 0;
    const char* end = ParsePlainNumber(text.data(), text.data() + text.size(), value);
    const double expected = TextToNum(field);
    bool nonzero = false;
    if (IsPlainNumber(field, nonzero) && std::isfinite(expected) && (expected != 0 || !nonzero)) {
      ++plain;
      ASSERT_EQ(end, text.data() + field.size()) << "a plain number left to TextToNum: " << text;
    }
    if (end != text.data() + field.size()) continue;
    ++taken;
    ASSERT_TRUE(SameBits(value, expected)) << text;
  }
  EXPECT_GT(plain, 150000);  // the loop checked something
  EXPECT_GE(taken, plain);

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
