#include "pointfile/utf16_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pointfile/read_only_file.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::TempDir;
using testing::Utf16File;

struct TextCase {
  const char* what;
  std::u16string units;
  std::string utf8;  // what comes out, all of it before any failure
  bool odd = false;  // one byte more after the units: the text ends in OddLength
};

class Utf16TextTest : public ::testing::TestWithParam<TextCase> {};

// Reads the whole text, `count` bytes at a time, from a file read `read_bytes` at a time.
// Returns the bytes, and the last result of Read in `last` (0 at the end, -1 on failure).
std::string ReadAll(Utf16Text& text, std::size_t count, long& last) {
  std::string out;
  std::vector<char> buffer(count);
  while ((last = text.Read(buffer.data(), count)) > 0) out.append(buffer.data(), last);
  return out;
}

TEST_P(Utf16TextTest, GivesTheUtf8TextWhereverTheReadsEnd) {
  const TextCase& c = GetParam();
  TempDir dir;
  for (const bool big_endian : {false, true}) {
    dir.Write("temp.txt", Utf16File(c.units, big_endian) + (c.odd ? "\x41" : ""));
    Error failure;
    const ReadOnlyFile file(dir.str() + "/temp.txt", failure, DefaultEnv());
    ASSERT_FALSE(failure);
    // Reads of one byte up: every code unit, surrogate pair and stray byte falls across a read
    // boundary at some size. Small counts cut the output inside a character.
    for (const std::size_t read_bytes : {1, 2, 3, 4, 5, 7, 64 << 10}) {
      for (const std::size_t count : {1, 2, 3, 5, 1 << 16}) {
        Utf16Text text(file.fd(), 2, big_endian, read_bytes, DefaultEnv());
        long last = 0;
        EXPECT_EQ(ReadAll(text, count, last), c.utf8)
            << "big-endian " << big_endian << " read " << read_bytes << " count " << count;
        if (c.odd) {
          EXPECT_EQ(last, -1);
          EXPECT_EQ(text.failure().code(), ErrorCode::kOddUtf16Length);
          EXPECT_FALSE(text.AtEnd());
        } else {
          EXPECT_EQ(last, 0);
          EXPECT_FALSE(text.failure());
          EXPECT_TRUE(text.AtEnd());
          EXPECT_EQ(text.Read(nullptr, 0), 0);  // stays at its end
        }
      }
    }
  }
}

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16TextTest,
    ::testing::Values(
        TextCase{"empty", u"", ""},
        TextCase{"ascii line", u"121.5,31.25,A\r\n", "121.5,31.25,A\r\n"},
        TextCase{"two and three bytes", u"é人民广场", "é人民广场"},
        TextCase{"surrogate pair", u"a😀b", "a😀b"},
        TextCase{"nul and byte-order mark inside", std::u16string(u"a\0b", 3) + u"\uFEFF",
                 std::string("a\0b", 3) + "\xEF\xBB\xBF"},
        // A surrogate without its partner becomes U+FFFD; the units around it are kept.
        TextCase{"high surrogate before a letter",
                 u"x\xD83D"
                 u"A",
                 "x" + kBad + "A"},
        TextCase{"low surrogate alone", u"x\xDE00y", "x" + kBad + "y"},
        TextCase{"low before high", u"\xDE00\xD83D", kBad + kBad},
        TextCase{"high surrogate ends the text", u"ab\xD83D", "ab" + kBad},
        TextCase{"two highs, then a low", u"\xD83D\xD83D\xDE00", kBad + "😀"},
        // One byte too many: the text before it, then the failure.
        TextCase{"odd byte count", u"1,2,a\r\n", "1,2,a\r\n", true},
        TextCase{"odd byte after a high surrogate", u"a\xD83D", "a", true},
        TextCase{"only the odd byte", u"", "", true}),
    testing::NameByWhat());

TEST(Utf16TextStartTest, TellsTheFormFromTheFirstBytes) {
  struct Start {
    std::string head;
    TextStart::Form form;
    std::uint64_t offset;
  };
  const std::vector<Start> starts = {
      {"\xFF\xFE", TextStart::Form::Utf16Le, 2},
      {"\xFE\xFF"
       "\0a",
       TextStart::Form::Utf16Be, 2},
      {"\xFF\xFE\0\0", TextStart::Form::Utf16Le, 2},  // UTF-16 starting with U+0000
      {"\xEF\xBB\xBF"
       "1",
       TextStart::Form::Bytes, 3},
      {"\xEF\xBB", TextStart::Form::Bytes, 0},
      {"\xFF", TextStart::Form::Bytes, 0},
      {"\xFE\xFE", TextStart::Form::Bytes, 0},
      {"1,2", TextStart::Form::Bytes, 0},
      {"", TextStart::Form::Bytes, 0}};
  TempDir dir;
  for (const Start& s : starts) {
    dir.Write("temp.txt", s.head);
    Error failure;
    const ReadOnlyFile file(dir.str() + "/temp.txt", failure, DefaultEnv());
    ASSERT_FALSE(failure);
    TextStart start;
    ASSERT_FALSE(ReadTextStart(file.fd(), start, DefaultEnv()));
    EXPECT_EQ(start.form, s.form) << ::testing::PrintToString(s.head);
    EXPECT_EQ(start.offset, s.offset) << ::testing::PrintToString(s.head);
  }
}

}  // namespace
}  // namespace pointtool
