/*
 * Checks how a file is cut into lines that reach a callback one at a time, and what is returned
 * when reading stops early or cannot start. The splitting tests go through LinesOf, which rewrites
 * temp.txt and collects the lines; the tests for stopping and for unreadable paths call
 * ReadPointList directly to control the callback. The last test takes records through writer,
 * reader and parser and compares their formatted text.
 */
#include "nearest/point_list_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nearest/point_record.h"
#include "nearest/point_record.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::TempDir;

// Without failure_out any failure fails the test; with it the outcome is stored for the caller to
// check. The lines delivered before a failure are returned either way.
std::vector<std::string> LinesOf(const TempDir& dir, const std::string& contents,
                                 ReadFailure* failure_out = nullptr,
                                 std::size_t max_line = kMaxPointLineBytes) {
  dir.Write("temp.txt", contents);
  std::vector<std::string> lines;
  const ReadFailure failure = ReadPointList(
      dir.str() + "/temp.txt",
      [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      max_line);
  if (failure_out != nullptr)
    *failure_out = failure;
  else
    EXPECT_FALSE(failure) << static_cast<int>(failure.kind);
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

// A line end closes a line and opens no new one: "\r\n" is one empty line, while "" and a lone
// mark hold none. In "a\n\rb" the LF ends "a" and the CR ends an empty line, as only CR followed
// by LF is a pair. The literal "\xEF\xBB" "a" is split because the hex escape would otherwise take
// the a as another digit.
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

TEST(ReadPointListTest, KeepsCrLfTogetherAcrossItsReadBuffer) {
  // The reader reads 64 KiB at a time; put a CR LF pair, then a lone CR, astride that boundary.
  TempDir dir;
  // With 65535 letters the CR is the last byte of the first 64 KiB and its LF the first byte after
  // it. With 65532 the pair takes offsets 65532 and 65533, b is at 65534 and the lone CR at 65535,
  // so only the next read shows that no LF follows.
  for (std::size_t first : {(std::size_t{1} << 16) - 1, (std::size_t{1} << 16) - 4}) {
    const std::string a(first, 'a');
    EXPECT_EQ(LinesOf(dir, a + "\r\nb\rc"), (std::vector<std::string>{a, "b", "c"}));
  }
}

TEST(ReadPointListTest, StopsWhenAskedAndHoldsNoLineOverTheLimit) {
  TempDir dir;
  dir.Write("temp.txt", "1\r\n2\r\n3\r\n");
  int calls = 0;
  // Stopping on request is not a failure. The second call returns false because 2 < 2 does not
  // hold, so the third line is not delivered.
  EXPECT_FALSE(
      ReadPointList(dir.str() + "/temp.txt", [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);

  ReadFailure failure;
  const auto lines = LinesOf(dir, "12345\r\n123456\r\nxx", &failure, 5);
  EXPECT_EQ(lines, std::vector<std::string>{"12345"});
  EXPECT_EQ(failure.kind, ReadFailure::Kind::LineTooLong);
  EXPECT_EQ(failure.line, 2u);
  LinesOf(dir, "12345\r\n1234567", &failure, 5);  // the last line has no line end
  EXPECT_EQ(failure.kind, ReadFailure::Kind::LineTooLong);
  EXPECT_EQ(failure.line, 2u);
}

TEST(ReadPointListTest, ReportsFilesItCannotRead) {
  TempDir dir;
  const auto read = [](const std::string& path) {
    return ReadPointList(path, [](std::string_view) {
      ADD_FAILURE() << "no line expected";
      return true;
    });
  };
  ReadFailure failure = read(dir.str() + "/missing.txt");
  EXPECT_EQ(failure.kind, ReadFailure::Kind::CannotOpen);
  EXPECT_EQ(failure.reason, std::errc::no_such_file_or_directory);

  std::filesystem::create_directory(dir.path() / "folder.txt");
  // A directory counts as a failed open with the system's reason, unlike the pipe below, which has
  // its own kind.
  failure = read(dir.str() + "/folder.txt");
  EXPECT_EQ(failure.kind, ReadFailure::Kind::CannotOpen);
  EXPECT_EQ(failure.reason, std::errc::is_a_directory);

  // A named pipe without a writer: refused at once instead of waiting for data.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(read(dir.str() + "/pipe.txt").kind, ReadFailure::Kind::NotAFile);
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
