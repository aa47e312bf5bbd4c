#include "pointfile/point_list_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pointfile/point_record.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::FromUtf8;
using testing::TempDir;
using testing::Utf16File;

std::vector<std::string> LinesOf(const TempDir& dir, const std::string& contents,
                                 Error* failure_out = nullptr,
                                 std::size_t max_line = kMaxPointLineBytes) {
  dir.Write("temp.txt", contents);
  std::vector<std::string> lines;
  const Error failure = ReadPointList(
      dir.str() + "/temp.txt",
      [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      DefaultEnv(), max_line);
  if (failure_out != nullptr)
    *failure_out = failure;
  else
    EXPECT_FALSE(failure) << static_cast<int>(failure.code());
  return lines;
}

struct SplitCase {
  std::string contents;
  std::vector<std::string> lines;
};

class ReadPointListSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReadPointListSplitTest, SplitsAtEveryKindOfLineEnd) {
  TempDir dir;
  EXPECT_EQ(LinesOf(dir, GetParam().contents), GetParam().lines);
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Table, ReadPointListSplitTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"\r\n", {""}},
                      SplitCase{"a,1,x\r\nb,2,y\r\n", {"a,1,x", "b,2,y"}},
                      SplitCase{"a\nb", {"a", "b"}}, SplitCase{"a\rb\r", {"a", "b"}},
                      // a CR before a CR LF is a line end of its own
                      SplitCase{"a\r\r\nb", {"a", "", "b"}}, SplitCase{"\n\r", {"", ""}},
                      SplitCase{"a\r\n\r\n", {"a", ""}}, SplitCase{"a\n\rb\r\n", {"a", "", "b"}},
                      // the byte-order mark counts only at the very start, and only whole
                      SplitCase{kBom + "1,2,a\r\n", {"1,2,a"}}, SplitCase{kBom, {}},
                      SplitCase{kBom + "\r\n", {""}}, SplitCase{kBom + kBom + "a", {kBom + "a"}},
                      SplitCase{"\xEF\xBB"
                                "a",
                                {"\xEF\xBB"
                                 "a"}},
                      SplitCase{"a\r\n" + kBom + "b", {"a", kBom + "b"}}));

// A UTF-16 file gives the lines of the same text in UTF-8, in either byte order.
class ReadPointListUtf16Test : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReadPointListUtf16Test, SplitsTheUtf8TextAsAUtf8FileSplits) {
  const SplitCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(LinesOf(dir, c.contents), c.lines) << "the same text in UTF-8";
  for (const bool big_endian : {false, true}) {
    EXPECT_EQ(LinesOf(dir, Utf16File(FromUtf8(c.contents), big_endian)), c.lines)
        << "big-endian " << big_endian;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadPointListUtf16Test,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"\r\n", {""}},
                                           SplitCase{"121.5,31.25,人民广场\r\n1,2,é\r\n",
                                                     {"121.5,31.25,人民广场", "1,2,é"}},
                                           SplitCase{"a\nb\rc\r\r\nd", {"a", "b", "c", "", "d"}},
                                           SplitCase{"1,2,😀\r\n3,4,𠀀x", {"1,2,😀", "3,4,𠀀x"}}));

TEST(ReadPointListTest, TakesOnlyTheFirstMarkOfAUtf16FileAsAMark) {
  // U+FEFF after the mark is text, as a second UTF-8 mark is; so are FF FE in a UTF-8 file.
  TempDir dir;
  EXPECT_EQ(LinesOf(dir, Utf16File(u"\uFEFFa", false)), std::vector<std::string>{kBom + "a"});
  EXPECT_EQ(LinesOf(dir,
                    "a\r\n\xFF\xFE"
                    "b"),
            (std::vector<std::string>{"a",
                                      "\xFF\xFE"
                                      "b"}));
}

TEST(ReadPointListTest, ReadsUnpairedSurrogatesAsReplacementCharacters) {
  TempDir dir;
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  for (const bool big_endian : {false, true}) {
    EXPECT_EQ(LinesOf(dir, Utf16File(u"1,2,\xD83D\r\n\xDE00\xD83D,5\r\n\xD83D", big_endian)),
              (std::vector<std::string>{"1,2," + bad, bad + bad + ",5", bad}));
  }
}

TEST(ReadPointListTest, StopsAtAnOddByteOfAUtf16FileAfterItsCompleteLines) {
  TempDir dir;
  for (const bool big_endian : {false, true}) {
    Error failure;
    const auto lines =
        LinesOf(dir, Utf16File(u"1,2,a\r\n3,4,b\r\n5,6", big_endian) + "x", &failure);
    EXPECT_EQ(lines, (std::vector<std::string>{"1,2,a", "3,4,b"}));
    EXPECT_EQ(failure.code(), ErrorCode::kOddUtf16Length);
  }
}

TEST(ReadPointListTest, KeepsPairsAndCrLfTogetherAcrossTheUtf16ReadBuffer) {
  // The file is read 64 KiB at a time from just past its 2-byte mark: after 32767 units of the
  // first line comes the last unit of the first read. Put a surrogate pair, then a CR LF
  // pair, astride that boundary.
  TempDir dir;
  const std::u16string a(32767, u'a');
  const std::string a8(32767, 'a');
  EXPECT_EQ(LinesOf(dir, Utf16File(a + u"😀\r\nb", false)),
            (std::vector<std::string>{a8 + "😀", "b"}));
  EXPECT_EQ(LinesOf(dir, Utf16File(a + u"\r\nb\rc", true)),
            (std::vector<std::string>{a8, "b", "c"}));
}

TEST(ReadPointListTest, KeepsCrLfTogetherAcrossItsReadBuffer) {
  // The reader reads 64 KiB at a time; put a CR LF pair, then a lone CR, astride that boundary.
  TempDir dir;
  for (std::size_t first : {(std::size_t{1} << 16) - 1, (std::size_t{1} << 16) - 4}) {
    const std::string a(first, 'a');
    EXPECT_EQ(LinesOf(dir, a + "\r\nb\rc"), (std::vector<std::string>{a, "b", "c"}));
  }
}

TEST(ReadPointListTest, StopsWhenAskedAndHoldsNoLineOverTheLimit) {
  TempDir dir;
  dir.Write("temp.txt", "1\r\n2\r\n3\r\n");
  int calls = 0;
  EXPECT_FALSE(
      ReadPointList(dir.str() + "/temp.txt", [&](std::string_view) { return ++calls < 2; },
                    DefaultEnv()));
  EXPECT_EQ(calls, 2);

  Error failure;
  const auto lines = LinesOf(dir, "12345\r\n123456\r\nxx", &failure, 5);
  EXPECT_EQ(lines, std::vector<std::string>{"12345"});
  EXPECT_EQ(failure.code(), ErrorCode::kLineTooLong);
  EXPECT_EQ(failure.line(), 2u);
  LinesOf(dir, "12345\r\n1234567", &failure, 5);  // the last line has no line end
  EXPECT_EQ(failure.code(), ErrorCode::kLineTooLong);
  EXPECT_EQ(failure.line(), 2u);
}

TEST(ReadPointListTest, ReportsFilesItCannotRead) {
  TempDir dir;
  const auto read = [](const std::string& path) {
    return ReadPointList(
        path,
        [](std::string_view) {
          ADD_FAILURE() << "no line expected";
          return true;
        },
        DefaultEnv());
  };
  Error failure = read(dir.str() + "/missing.txt");
  EXPECT_EQ(failure.code(), ErrorCode::kCannotOpen);
  EXPECT_EQ(failure.system(), std::errc::no_such_file_or_directory);

  std::filesystem::create_directory(dir.path() / "folder.txt");
  failure = read(dir.str() + "/folder.txt");
  EXPECT_EQ(failure.code(), ErrorCode::kCannotOpen);
  EXPECT_EQ(failure.system(), std::errc::is_a_directory);

  // A named pipe without a writer: refused at once instead of waiting for data.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(read(dir.str() + "/pipe.txt").code(), ErrorCode::kNotRegularFile);
}

TEST(ReadPointListTest, ReadsBackWhatTheWriterWrote) {
  const std::vector<PointRecord> records = {
      {121.5, 31.25, "自定义名称1"}, {0, 0, ""}, {-1e-7, 1e20, " a b "}, {1.0 / 3, 2.0 / 3, "x"}};
  std::string contents;
  for (const PointRecord& record : records) AppendPointLine(contents, record);
  TempDir dir;
  const auto lines = LinesOf(dir, contents);
  ASSERT_EQ(lines.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PointRecord back = ParsePointLine(lines[i]);
    EXPECT_EQ(back.name, records[i].name);
    // NumToText keeps 15 digits, so the value is that of its text, not the double itself.
    EXPECT_EQ(FormatPointLine(back), FormatPointLine(records[i]));
  }
}

}  // namespace
}  // namespace pointtool
