// ShortenMiddle for UTF-8: the window's rule for a long text, character for character.
#include "app/cli/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "form/controls.h"
#include "support/case_name.h"
#include "text/utf8.h"

namespace pointtool {
namespace {

// The length of `text` as the window counts it: UTF-16 code units.
std::size_t Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    units += c.code > 0xFFFF ? 2 : 1;
    at += c.bytes;
  }
  return units;
}

// `count` code units: letters, or after `prefix` letters characters of two units (U+1F600),
// so that one cut or the other falls inside one; or bytes that are no UTF-8 between letters.
std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}
std::string Pairs(std::size_t count, std::size_t prefix) {
  std::string text = Letters(prefix);
  for (std::size_t units = prefix; units < count; units += 2) text += "\U0001F600";
  return text;
}
std::string Broken(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i % 3 == 0 ? '\xFF' : 'b';
  return text;
}

struct ShortenCase {
  const char* what;
  std::string text;
  std::size_t max;
};

class ShortenMiddleTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenMiddleTest, KeepsBothEndsAndSaysHowMuchIsLeftOut) {
  const ShortenCase& c = GetParam();
  const std::string shown = ShortenMiddle(c.text, c.max);
  EXPECT_LE(Units(shown), c.max);
  if (Units(c.text) <= c.max) {
    EXPECT_EQ(shown, c.text);
    return;
  }
  const std::string opening = "…［此处省略了", closing = "个字符］…";
  const std::size_t note = shown.find(opening);
  ASSERT_NE(note, std::string::npos) << shown.substr(0, 200);
  const std::size_t count = note + opening.size();
  const std::size_t tail = shown.find(closing, count);
  ASSERT_NE(tail, std::string::npos);
  const std::string head_text = shown.substr(0, note);
  const std::string tail_text = shown.substr(tail + closing.size());
  EXPECT_TRUE(c.text.starts_with(head_text));
  EXPECT_TRUE(c.text.ends_with(tail_text));
  std::string digits = shown.substr(count, tail - count);
  std::erase(digits, ',');
  EXPECT_EQ(std::stoull(digits), Units(c.text) - Units(head_text) - Units(tail_text));
  // As much of the end as of the start, and little more left out than the note takes.
  EXPECT_LE(std::max(Units(head_text), Units(tail_text)) -
                std::min(Units(head_text), Units(tail_text)),
            2u);
  EXPECT_GE(Units(shown), c.max - 32);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenMiddleTest,
    ::testing::Values(
        ShortenCase{"exactly a message", Letters(kMessageMaxChars), kMessageMaxChars},
        ShortenCase{"one character more", Letters(kMessageMaxChars + 1), kMessageMaxChars},
        ShortenCase{"a million", Letters(1'000'000), kBoxMaxChars},
        ShortenCase{"characters of two units even", Pairs(100'000, 0), kBoxMaxChars},
        ShortenCase{"characters of two units odd", Pairs(100'001, 1), kBoxMaxChars},
        ShortenCase{"characters of two units message", Pairs(5001, 1), kMessageMaxChars},
        ShortenCase{"bytes that are no UTF-8", Broken(131'072), kMessageMaxChars}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
