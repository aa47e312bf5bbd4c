// The batch query against the single query: for every query line the text that Text2 shows
// for that point, on files built to hold ties of every kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "clicks/query_nearest.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "process_stats.h"
#include "spreads.h"
#include "support/case_name.h"
#include "support/child_click.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::MemoryForm;
using testing::TempDir;

struct BatchRun {
  Error error;
  std::string out;
};

BatchRun Batch(const std::string& queries, const std::string& records,
          const BatchOptions& options = {}) {
  BatchRun run;
  run.error = NearestBatch(
      queries, queries, records, records,
      [&run](std::string_view lines) {
        run.out += lines;
        return Error();
      },
      NoProgress(), DefaultEnv(), options);
  return run;
}

// What the window shows for each query line: its name, ",", Text2 after a click with the line
// typed into Text1 (fields 1 and 2 are the point), over `records`.
std::string Expected(const std::vector<std::string>& query_lines, const std::string& records) {
  std::string out;
  for (const std::string& line : query_lines) {
    MemoryForm form;
    form.Type(TextBox::Text1, line);
    QueryNearestIn(form, records, records);
    EXPECT_TRUE(form.Messages().empty()) << line << ": " << form.Messages().front();
    out += NameForDisplay(GetSubStr(line, ",", 3)) + "," + form.Text(TextBox::Text2) + "\n";
  }
  return out;
}

std::string Num(double value) { return NumToText(value); }

// A point list full of ties: coordinates rounded to a coarse step so that many records repeat
// or mirror each other, exact duplicates under other names, lattice points around which the
// queries sit at equal distances, records planted symmetrically around some queries, and lines
// of every odd form. The queries are returned in `queries`.
std::string TieFile(std::mt19937& rng, int records, int query_count,
                    std::vector<std::string>& queries) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> step(0, 400);
  const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  const char* const names[] = {"甲", "乙", " 丙 ", "", "名称", "\xC9\xCF\xBA\xA3", "a b", "\xFF"};
  std::vector<std::string> lines;
  auto coarse = [&](double base) { return base + step(rng) * 0.0005; };
  for (int i = 0; i < records; ++i) {
    const int kind = static_cast<int>(unit(rng) * 10);
    std::string name = std::string(names[i % 8]) + std::to_string(i);
    if (kind <= 3) {
      lines.push_back(Num(coarse(121)) + "," + Num(coarse(31)) + "," + name);
    } else if (kind <= 5 && !lines.empty()) {  // a duplicate of an earlier record
      const std::string& earlier = lines[static_cast<std::size_t>(unit(rng) * lines.size())];
      lines.push_back(GetSubStr(earlier, ",", 1) + "," + GetSubStr(earlier, ",", 2) + "," + name);
    } else if (kind <= 7) {  // a lattice point
      lines.push_back(Num(121 + (i % 20) * 0.01) + "," + Num(31 + (i / 20 % 20) * 0.01) + "," +
                      name);
    } else {
      lines.push_back(Num(121 + unit(rng) * 0.2) + "," + Num(31 + unit(rng) * 0.2) + "," + name);
    }
  }
  // Lines read by the lenient rules, and records that are never nearest.
  const char* const odd[] = {"",           "abc",          " 121.05 , 31.05 ,blanks",
                             "121.1,31.1", "1e400,31,inf", "-1e400,-1e400,both",
                             "1e200,1e200,huge", "121.0105,31.0105,a,b,c"};
  for (const char* line : odd) {
    lines.insert(lines.begin() + static_cast<long>(unit(rng) * lines.size()), line);
  }

  for (int i = 0; i < query_count; ++i) {
    const int kind = i % 4;
    double qx, qy;
    if (kind == 0) {  // amid the lattice: four points at one distance
      qx = 121 + (i % 19) * 0.01 + 0.005;
      qy = 31 + (i / 19 % 19) * 0.01 + 0.005;
    } else if (kind == 1) {  // on a record
      const std::string& line = lines[static_cast<std::size_t>(unit(rng) * lines.size())];
      qx = TextToNum(GetSubStr(line, ",", 1));
      qy = TextToNum(GetSubStr(line, ",", 2));
      if (!(std::fabs(qx) < 1e300) || !(std::fabs(qy) < 1e300)) qx = qy = 121.05;
    } else if (kind == 2) {  // between coarse points
      qx = coarse(121) + 0.00025;
      qy = coarse(31);
    } else {  // anywhere, with four records planted around it at one offset
      qx = 121 + unit(rng) * 0.2;
      qy = 31 + unit(rng) * 0.2;
      const double a = unit(rng) * 0.01;
      const double around[4][2] = {{qx + a, qy}, {qx - a, qy}, {qx, qy + a}, {qx, qy - a}};
      for (const auto& p : around) {
        lines.insert(lines.begin() + static_cast<long>(unit(rng) * lines.size()),
                     Num(p[0]) + "," + Num(p[1]) + ",环" + std::to_string(i));
      }
    }
    queries.push_back(Num(qx) + "," + Num(qy) + ",问" + std::to_string(i));
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += line_ends[static_cast<std::size_t>(unit(rng) * 5)];
  }
  return text;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(NearestBatchTest, AnswersEveryQueryAsTheSingleQueryDoes) {
  const TempDir dir;
  const std::string records = dir.str() + "/records.txt";
  const std::string queries = dir.str() + "/queries.txt";
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<std::string> query_lines;
    dir.Write("records.txt", TieFile(rng, 3000, 400, query_lines));
    dir.Write("queries.txt", Join(query_lines));
    const std::string expected = Expected(query_lines, records);
    // Windows of a few queries, rounds cut short by their bytes, and the queries sought a few
    // at a time in the index's order give the same lines.
    BatchOptions narrow{3, 50, 97};
    narrow.window_queries = 37;
    narrow.text_bytes = 700;
    BatchOptions few_ordered{4};
    few_ordered.order_queries = 29;
    for (const BatchOptions& options :
         {BatchOptions{}, BatchOptions{1, 1000000}, BatchOptions{5, 7, 97}, narrow, few_ordered}) {
      const BatchRun run = Batch(queries, records, options);
      ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
      EXPECT_EQ(run.out, expected);
    }
  }
}

TEST(NearestBatchTest, PicksTheFirstOfEqualRecordsWhereverTheTreeMeetsThem) {
  // Many copies of one point, and points mirrored around each query: only the first in the file
  // may be reported, whichever the tree visits first.
  const TempDir dir;
  std::string text;
  std::vector<std::string> query_lines;
  for (int i = 0; i < 2000; ++i) {
    text += "121.5,31.5,copy" + std::to_string(i) + "\r\n";
    text += Num(121 + (i % 45) * 0.02) + "," + Num(31 + (i / 45) * 0.02) + ",grid" +
            std::to_string(i) + "\r\n";
  }
  for (int i = 0; i < 300; ++i) {
    query_lines.push_back(Num(121.01 + (i % 40) * 0.02) + "," + Num(31.01 + (i / 40) * 0.02) +
                          ",q" + std::to_string(i));
  }
  query_lines.push_back("121.5,31.5,on the copies");
  query_lines.push_back("121.5,31.6,above them");
  dir.Write("records.txt", text);
  dir.Write("queries.txt", Join(query_lines));
  const std::string records = dir.str() + "/records.txt";
  const BatchRun run = Batch(dir.str() + "/queries.txt", records, {3, 11, 50});
  ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
  EXPECT_EQ(run.out, Expected(query_lines, records));
  EXPECT_NE(run.out.find("on the copies,copy0,X=121.5,y=31.5,Dis=0,\n"), std::string::npos);
}

TEST(NearestBatchTest, FindsTheNearestAcrossEmptyStretchesAndOutsideThePoints) {
  // Points spread evenly but for a wide hole and a dense knot: queries in the hole, in the knot,
  // near the edges and far outside find records many cells away from their own.
  const TempDir dir;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::pair<double, std::string>> lines;
  for (int i = 0; i < 4000; ++i) {
    double x = unit(rng), y = unit(rng);
    if (std::hypot(x - 0.4, y - 0.6) < 0.25) continue;  // the hole
    if (i % 5 == 0) x = 0.8 + x * 0.001, y = 0.2 + y * 0.001;  // the knot
    lines.emplace_back(x, Num(x) + "," + Num(y) + ",p" + std::to_string(i) + "\r\n");
  }
  std::vector<std::string> query_lines;
  for (int i = 0; i < 600; ++i) {
    double x, y;
    if (i % 3 == 0) {  // in the hole
      const double a = unit(rng) * 6.283, r = unit(rng) * 0.24;
      x = 0.4 + r * std::cos(a), y = 0.6 + r * std::sin(a);
    } else if (i % 3 == 1) {  // around and beyond the edges
      x = unit(rng) * 3 - 1, y = unit(rng) * 3 - 1;
    } else {  // in the knot
      x = 0.8 + unit(rng) * 0.0012 - 0.0001, y = 0.2 + unit(rng) * 0.0012 - 0.0001;
    }
    query_lines.push_back(Num(x) + "," + Num(y) + ",q" + std::to_string(i));
  }
  query_lines.push_back("1e50,-1e50,very far");
  dir.Write("queries.txt", Join(query_lines));
  const std::string records = dir.str() + "/records.txt";
  // In random order, then from west to east, so that each thread's share of the records covers
  // a band of its own.
  for (const bool by_longitude : {false, true}) {
    if (by_longitude) std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line.second;
    dir.Write("records.txt", text);
    const BatchRun run = Batch(dir.str() + "/queries.txt", records, {4, 64, 1000});
    ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
    EXPECT_EQ(run.out, Expected(query_lines, records));
  }
}

TEST(NearestBatchTest, AnswersQueriesAmongHugeCoordinates) {
  // Coordinates far beyond the Earth's, where sums of squares near the limit of a double: the
  // records and queries out there are still answered as the single query answers them.
  const TempDir dir;
  dir.Write("records.txt",
            "-1e100,-1e100,neg\r\n1.5e100,1.5e100,out\r\n1e120,1e120,big\r\n121.5,31,near\r\n"
            "1e400,1,inf\r\n-1e153,1e153,edge\r\n");
  const std::vector<std::string> query_lines = {"1e100,1e100,q1", "1.2e100,0,q2", "-1e130,5,q3",
                                                "121,31,q4",      "2e120,2e120,q5", "-1e153,1e152,q6"};
  dir.Write("queries.txt", Join(query_lines));
  const std::string records = dir.str() + "/records.txt";
  const BatchRun run = Batch(dir.str() + "/queries.txt", records);
  ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
  EXPECT_EQ(run.out, Expected(query_lines, records));
  EXPECT_TRUE(run.out.starts_with("q1,out,")) << run.out;
}

TEST(NearestBatchTest, ReadsUtf16FilesAsTheirText) {
  const TempDir dir;
  const std::string text = "121.1,31.1,东方\r\n121.2,31.2,西边\r\n1e400,0,远\r\n";
  const std::string query_text = "121.19,31.18,问一\r\n121.11,31.1,问二\r\n";
  dir.Write("records8.txt", text);
  dir.Write("queries8.txt", query_text);
  const BatchRun plain = Batch(dir.str() + "/queries8.txt", dir.str() + "/records8.txt");
  ASSERT_FALSE(plain.error) << NearestBatchWarning(plain.error);
  EXPECT_EQ(plain.out, Expected({"121.19,31.18,问一", "121.11,31.1,问二"},
                                dir.str() + "/records8.txt"));
  EXPECT_TRUE(plain.out.starts_with("问一,西边,")) << plain.out;
  for (const bool big_endian : {false, true}) {
    dir.Write("records.txt", testing::Utf16File(testing::FromUtf8(text), big_endian));
    dir.Write("queries.txt", testing::Utf16File(testing::FromUtf8(query_text), !big_endian));
    const BatchRun run = Batch(dir.str() + "/queries.txt", dir.str() + "/records.txt", {4, 1, 3});
    ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
    EXPECT_EQ(run.out, plain.out);
  }
}

TEST(NearestBatchTest, ReadsAFileWhoseSizeSaysZeroToItsEnd) {
  // /proc makes its files as they are read and gives them no size. Its lines hold no number
  // before their first ",", so at (0, 0) the first line is the nearest.
  const TempDir dir;
  dir.Write("queries.txt", "0,0,q\r\n");
  dir.Write("records.txt", "0,0,r\r\n");
  const std::string status = "/proc/self/status";
  const BatchRun as_records = Batch(dir.str() + "/queries.txt", status, {3, 1, 5});
  ASSERT_FALSE(as_records.error) << NearestBatchWarning(as_records.error);
  EXPECT_EQ(as_records.out, "q,,X=0,y=0,Dis=0,\n");

  const BatchRun as_queries = Batch(status, dir.str() + "/records.txt", {3, 1, 5});
  ASSERT_FALSE(as_queries.error) << NearestBatchWarning(as_queries.error);
  EXPECT_TRUE(as_queries.out.starts_with(",r,X=0,y=0,Dis=0,\n")) << as_queries.out;
  EXPECT_GT(std::count(as_queries.out.begin(), as_queries.out.end(), '\n'), 10);
}

TEST(NearestBatchTest, WritesNothingForAQueryFileWithoutLines) {
  const TempDir dir;
  dir.Write("records.txt", "1,1,a\r\n");
  dir.Write("queries.txt", "");
  const BatchRun run = Batch(dir.str() + "/queries.txt", dir.str() + "/records.txt");
  EXPECT_FALSE(run.error);
  EXPECT_EQ(run.out, "");
}

// Every digit of a double, so that the files hold the spreads' points exactly.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class NearestBatchSpreadTest : public ::testing::TestWithParam<testing::SpreadCase> {};

TEST_P(NearestBatchSpreadTest, AnswersAsTheSingleQueryDoes) {
  const TempDir dir;
  std::mt19937 rng(7);
  const testing::Spread spread = GetParam().make(rng, 700);
  std::string text;
  for (std::size_t i = 0; i < spread.records.size(); ++i) {
    text += Exact(spread.records[i].first) + "," + Exact(spread.records[i].second) + ",r" +
            std::to_string(i) + "\r\n";
  }
  std::vector<std::string> query_lines;
  for (const auto& [x, y] : spread.queries) {
    // A query without any record at a finite distance stops the batch; others test that.
    if (!testing::HasAnswer(spread, x, y)) continue;
    query_lines.push_back(Exact(x) + "," + Exact(y) + ",q" + std::to_string(query_lines.size()));
  }
  dir.Write("records.txt", text);
  dir.Write("queries.txt", Join(query_lines));
  const std::string records = dir.str() + "/records.txt";
  BatchOptions options;
  options.threads = 4;
  const BatchRun run = Batch(dir.str() + "/queries.txt", records, options);
  ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
  EXPECT_EQ(run.out, Expected(query_lines, records));
}

INSTANTIATE_TEST_SUITE_P(Spreads, NearestBatchSpreadTest, ::testing::ValuesIn(testing::Spreads()),
                         testing::NameByWhat());

struct FailureCase {
  const char* what;
  std::string records;  // contents of records.txt; "<dir>" makes a directory, "<fifo>" a pipe,
                        // "<none>" leaves it out
  std::string queries;
  ErrorCode code;
  std::string message;  // "{r}" and "{q}" stand for the two paths
};

class NearestBatchFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NearestBatchFailureTest, StopsBeforeAnyLineWithTheWindowsWarning) {
  const FailureCase& c = GetParam();
  const TempDir dir;
  const std::string r = dir.str() + "/records.txt";
  const std::string q = dir.str() + "/queries.txt";
  if (c.records == "<dir>") {
    std::filesystem::create_directory(r);
  } else if (c.records == "<fifo>") {
    ASSERT_EQ(mkfifo(r.c_str(), 0600), 0);
  } else if (c.records != "<none>") {
    dir.Write("records.txt", c.records);
  }
  dir.Write("queries.txt", c.queries);
  std::string message = c.message;
  for (const auto& [mark, path] : {std::pair{"{r}", r}, std::pair{"{q}", q}}) {
    if (const auto at = message.find(mark); at != std::string::npos) message.replace(at, 3, path);
  }
  const BatchRun run = Batch(q, r, {3, 1, 5});
  EXPECT_EQ(run.error.code(), c.code);
  EXPECT_EQ(NearestBatchWarning(run.error), message);
  EXPECT_EQ(run.out, "");

  // A failure of the records file alone is the single query's own warning.
  if (c.message.find("{q}") == std::string::npos) {
    MemoryForm form;
    form.Type(TextBox::Text1, GetSubStr(c.queries, ",", 1) + "," + GetSubStr(c.queries, ",", 2));
    QueryNearestIn(form, r, r);
    EXPECT_EQ(form.Messages(), std::vector<std::string>{message});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestBatchFailureTest,
    ::testing::Values(
        FailureCase{"records missing", "<none>", "1,1,q\r\n", ErrorCode::kCannotOpen,
                    "无法打开文件“{r}”：No such file or directory"},
        FailureCase{"records a directory", "<dir>", "1,1,q\r\n", ErrorCode::kCannotOpen,
                    "无法打开文件“{r}”：Is a directory"},
        FailureCase{"records a pipe", "<fifo>", "1,1,q\r\n", ErrorCode::kNotRegularFile,
                    "无法读取文件“{r}”：它不是普通文件。"},
        FailureCase{"records empty", "", "1,1,q\r\n", ErrorCode::kNoRecord,
                    "文件“{r}”中没有任何点，无法查询最近点。"},
        FailureCase{"records line too long", "1,1,a\r\n" + std::string((1 << 20) + 1, 'x'),
                    "1,1,q\r\n", ErrorCode::kLineTooLong, "文件“{r}”第2行太长，不是点的记录。"},
        FailureCase{"records utf16 odd", "\xFF\xFE" "1\0,\0" "1\0x", "1,1,q\r\n",
                    ErrorCode::kOddUtf16Length,
                    "文件“{r}”是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，"
                    "无法读取。"},
        FailureCase{"every record beyond a double", "1e400,1,a\r\n1,1e999,b\r\n", "1,1,q\r\n",
                    ErrorCode::kNotFinite,
                    "文件“{q}”第1行的点：文件“{r}”第1行的坐标超出了数值范围，无法计算距离。"},
        FailureCase{"every record too far", "1e150,1e150,a\r\n1e400,0,b\r\n",
                    "1,1,q\r\n-1e200,-1e200,far\r\n", ErrorCode::kTooFar,
                    "文件“{q}”第2行的点：文件“{r}”第1行的点离已知点P太远，距离超出了数值范围。"},
        FailureCase{"query beyond a double", "1,1,a\r\n", "1,1,q\r\n2,2,r\r\n3,1e309,s\r\n",
                    ErrorCode::kNotFinite, "文件“{q}”第3行的坐标超出了数值范围，无法计算距离。"},
        FailureCase{"queries missing line", "1,1,a\r\n",
                    "1,1,q\r\n" + std::string((1 << 20) + 1, 'y'), ErrorCode::kLineTooLong,
                    "文件“{q}”第2行太长，不是点的记录。"}),
    testing::NameByWhat());

// The failures that no file of a test's size brings about, in the words the user sees.
TEST(NearestBatchWarningTest, WordsTheFailuresOfTheBatchsOwn) {
  const struct {
    Error error;
    std::string warning;
  } cases[] = {
      {Error(ErrorCode::kTooLarge).WithPath("r.txt").WithAmounts(5000000000, 4294967294),
       "文件“r.txt”的点太多，一次最多只能查询4294967294个点。"},
      {Error(ErrorCode::kSystem, std::make_error_code(std::errc::not_enough_memory))
           .WithDetail("std::bad_alloc"),
       "查询最近点失败：std::bad_alloc"},
      {Error(ErrorCode::kCancelled), ""},
      {ErrorFromErrno(ENOSPC).As(ErrorCode::kCannotWrite), ""},  // the front end's to word
  };
  for (const auto& c : cases) EXPECT_EQ(NearestBatchWarning(c.error), c.warning);
}

TEST(NearestBatchTest, FailsForAMissingQueryFile) {
  const TempDir dir;
  dir.Write("records.txt", "1,1,a\r\n");
  const BatchRun run = Batch(dir.str() + "/nothing.txt", dir.str() + "/records.txt");
  EXPECT_TRUE(run.error.Is(ErrorCode::kCannotOpen));
  EXPECT_EQ(NearestBatchWarning(run.error),
            "无法打开文件“" + dir.str() + "/nothing.txt”：No such file or directory");
}

TEST(NearestBatchTest, StopsWhenCancelledAndWhenTheOutputRefuses) {
  const TempDir dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += Num(i * 0.001) + ",1,r" + std::to_string(i) + "\r\n";
  dir.Write("records.txt", text);
  dir.Write("queries.txt", text);
  struct Stopped : Progress {
    bool Cancelled() const override { return true; }
  } stopped;
  std::string out;
  const auto write = [&out](std::string_view lines) {
    out += lines;
    return ErrorFromErrno(ENOSPC);
  };
  const std::string q = dir.str() + "/queries.txt", r = dir.str() + "/records.txt";
  EXPECT_TRUE(NearestBatch(q, q, r, r, write, stopped, DefaultEnv()).Is(ErrorCode::kCancelled));
  EXPECT_EQ(out, "");
  const Error refused = NearestBatch(q, q, r, r, write, NoProgress(), DefaultEnv(), {2, 100});
  EXPECT_TRUE(refused.Is(ErrorCode::kCannotWrite));
  EXPECT_EQ(refused.system(), std::errc::no_space_on_device);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 100);  // the first block, then no more
}

// Counts the polls and the queries told as answered; cancelled from poll number `cancel_at` on.
class PollCounter final : public Progress {
 public:
  explicit PollCounter(long cancel_at = LONG_MAX) : cancel_at_(cancel_at) {}
  bool Cancelled() const override {
    if (polls_.fetch_add(1) + 1 < cancel_at_) return false;
    long none = -1;
    done_at_cancel_.compare_exchange_strong(none, done_.load());
    return true;
  }
  void Advance(std::uint64_t units) const override {
    done_ += static_cast<long>(units);
    ++advances_;
  }
  long polls() const { return polls_; }
  long advances() const { return advances_; }
  long done() const { return done_; }
  long done_at_cancel() const { return done_at_cancel_; }

 private:
  const long cancel_at_;
  mutable std::atomic<long> polls_{0}, advances_{0}, done_{0}, done_at_cancel_{-1};
};

TEST(NearestBatchTest, PollsEveryFewQueriesAndEndsSoonAfterACancel) {
  const TempDir dir;
  std::string records, queries;
  for (int i = 0; i < 2000; ++i) records += Num(i * 0.01) + ",1,r" + std::to_string(i) + "\r\n";
  constexpr int kQueries = 30000;
  for (int i = 0; i < kQueries; ++i) queries += Num(i * 0.0007) + ",1.5,q\r\n";
  dir.Write("records.txt", records);
  dir.Write("queries.txt", queries);
  const std::string q = dir.str() + "/queries.txt", r = dir.str() + "/records.txt";
  constexpr unsigned kThreads = 4;
  BatchOptions options{kThreads, 1000};
  std::string out;
  const auto write = [&out](std::string_view lines) {
    out += lines;
    return Error();
  };

  PollCounter never;
  ASSERT_FALSE(NearestBatch(q, q, r, r, write, never, DefaultEnv(), options));
  const std::string all = out;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kQueries);
  // However slow a query: a poll, and a move of the progress, every few of them.
  EXPECT_GE(never.polls(), kQueries / 64);
  EXPECT_GE(never.advances(), kQueries / 64);
  EXPECT_EQ(never.done(), kQueries);

  // Cancelled while the records are sought, and while the lines are written: no message, and
  // only whole lines of the answer before.
  for (const long at : {never.polls() / 2, never.polls() - 1}) {
    SCOPED_TRACE(at);
    out.clear();
    PollCounter progress(at);
    const Error error = NearestBatch(q, q, r, r, write, progress, DefaultEnv(), options);
    EXPECT_TRUE(error.Is(ErrorCode::kCancelled)) << NearestBatchWarning(error);
    EXPECT_EQ(NearestBatchWarning(error), "");
    EXPECT_TRUE(all.starts_with(out));
    EXPECT_TRUE(out.empty() || out.back() == '\n');
    ASSERT_GE(progress.done_at_cancel(), 0);
    EXPECT_LE(progress.done() - progress.done_at_cancel(), static_cast<long>(kThreads) * 64);
  }
}

TEST(NearestBatchTest, NarrowsItsWindowsAndBlocksForLongNames) {
  // Names of 20 kB against a bound of 200 kB: a few names per window, a few lines per block,
  // windows and blocks widened again among short names, and the lines those of wide ones.
  const TempDir dir;
  std::string records, queries, expected;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    names.push_back(i < 40 ? std::string(20000, static_cast<char>('a' + i % 26)) + std::to_string(i)
                           : "short" + std::to_string(i));
    records += std::to_string(i) + ",1," + names.back() + "\r\n";
  }
  for (int k = 0; k < 900; ++k) {
    const int i = k < 600 ? k * 7 % 40 : 40 + k % 20;  // long names, then short ones
    queries += std::to_string(i) + ",1,q" + std::to_string(k) + "\r\n";
    expected += "q" + std::to_string(k) + "," + names[static_cast<std::size_t>(i)] + ",X=" +
                std::to_string(i) + ",y=1,Dis=0,\n";
  }
  dir.Write("records.txt", records);
  dir.Write("queries.txt", queries);
  BatchOptions narrow{3, 64};
  narrow.text_bytes = 200000;
  for (const BatchOptions& options : {BatchOptions{}, narrow}) {
    const BatchRun run = Batch(dir.str() + "/queries.txt", dir.str() + "/records.txt", options);
    ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
    EXPECT_TRUE(run.out == expected);
  }
}

TEST(NearestBatchTest, HoldsABoundedTextWhateverTheNamesLengths) {
  // Every query finds the one record, whose name is a megabyte: 2 GB of lines in all, made and
  // written a few megabytes at a time. In a child process, whose peak resident size is its own.
  const TempDir dir;
  const std::string name(1000000, 'n');
  dir.Write("records.txt", "1,1," + name + "\r\n");
  constexpr int kQueries = 2000;
  std::string queries;
  for (int i = 0; i < kQueries; ++i) queries += "1,1,q" + std::to_string(i) + "\r\n";
  dir.Write("queries.txt", queries);
  const std::string q = dir.str() + "/queries.txt", r = dir.str() + "/records.txt";
  const testing::ChildOutcome child = testing::RunInChild(
      dir.str(),
      [&](MemoryForm&) {
        const bool reset = testing::ResetPeakResident();
        const std::int64_t before = testing::ResidentBytes();
        std::uint64_t bytes = 0;
        int lines = 0;
        bool whole = true;
        const Error error = NearestBatch(
            q, q, r, r,
            [&](std::string_view text) {
              bytes += text.size();
              lines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
              whole = whole && text.back() == '\n';
              return Error();
            },
            NoProgress(), DefaultEnv());
        const std::int64_t growth = testing::PeakResidentBytes() - before;
        return std::to_string(static_cast<int>(error.code())) + " " + std::to_string(bytes) +
               " " + std::to_string(lines) + " " + std::to_string(whole) + " " +
               std::to_string(reset ? growth : -1);
      },
      std::chrono::seconds(240));
  ASSERT_EQ(child.trouble, "");
  int code = -1, lines = 0, whole = 0;
  unsigned long long bytes = 0;
  long long growth = 0;
  ASSERT_EQ(std::sscanf(child.notes.c_str(), "%d %llu %d %d %lld", &code, &bytes, &lines, &whole,
                        &growth),
            5)
      << child.notes;
  EXPECT_EQ(code, static_cast<int>(ErrorCode::kNone));
  EXPECT_EQ(lines, kQueries);
  EXPECT_GT(bytes, std::uint64_t{kQueries} * name.size());
  EXPECT_EQ(whole, 1);
  std::printf("[ measured ] peak resident size %+.1f MiB for %.1f MiB of lines\n",
              static_cast<double>(growth) / (1 << 20), static_cast<double>(bytes) / (1 << 20));
  if (growth < 0) GTEST_SKIP() << "the peak resident size cannot be reset here";
  EXPECT_LT(growth, std::int64_t{160} << 20);
}

struct ChangeCase {
  const char* what;
  std::function<void(const std::string& records, const std::string& queries)> change;
  bool changed;  // false: the batch reads a copy, which no change reaches
  bool utf16 = false;
};

class NearestBatchChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(NearestBatchChangeTest, StopsWithoutALineFromTheChangedFile) {
  const ChangeCase& c = GetParam();
  const TempDir dir;
  std::string records, query_text;
  std::vector<std::string> query_lines;
  for (int i = 0; i < 300; ++i) records += Num(i * 0.01) + ",1,r" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 100; ++i) {
    query_lines.push_back(Num(i * 0.03) + ",1.2,q" + std::to_string(i));
    query_text += query_lines.back() + "\r\n";
  }
  const std::string record_bytes =
      c.utf16 ? testing::Utf16File(testing::FromUtf8(records), false) : records;
  const std::string q = dir.str() + "/queries.txt", r = dir.str() + "/records.txt";
  dir.Write("copy.txt", records);
  const std::string expected = Expected(query_lines, dir.str() + "/copy.txt");

  // Changed between the two passes, and while the first lines are written.
  for (const bool while_writing : {false, true}) {
    SCOPED_TRACE(while_writing);
    dir.Write("records.txt", record_bytes);
    dir.Write("queries.txt", query_text);
    BatchOptions options{2, 5};
    options.window_queries = 10;
    bool done = false;
    auto change = [&] {
      if (!done) c.change(r, q);
      done = true;
    };
    if (!while_writing) options.before_names = change;
    std::string out;
    const Error error = NearestBatch(
        q, q, r, r,
        [&](std::string_view lines) {
          out += lines;
          if (while_writing) change();
          return Error();
        },
        NoProgress(), DefaultEnv(), options);
    if (!c.changed) {
      EXPECT_FALSE(error) << NearestBatchWarning(error);
      EXPECT_EQ(out, expected);
      continue;
    }
    EXPECT_TRUE(error.Is(ErrorCode::kFileChanged));
    const std::string& file = c.what[0] == 'q' ? q : r;
    EXPECT_EQ(NearestBatchWarning(error), "文件“" + file + "”在读取时被改动，无法查询最近点。");
    // Only lines made before the change: those of the first round, whose writing changes the
    // file, and of the second, when it was made and checked before that.
    EXPECT_TRUE(expected.starts_with(out)) << out;
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), while_writing ? 20 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestBatchChangeTest,
    ::testing::Values(
        ChangeCase{"records truncated",
                   [](const std::string& r, const std::string&) {
                     ASSERT_EQ(truncate(r.c_str(), 100), 0);
                   },
                   true},
        ChangeCase{"queries truncated",
                   [](const std::string&, const std::string& q) {
                     ASSERT_EQ(truncate(q.c_str(), 0), 0);
                   },
                   true},
        ChangeCase{"records touched",
                   [](const std::string& r, const std::string&) {
                     const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                     ASSERT_EQ(utimensat(AT_FDCWD, r.c_str(), times, 0), 0);
                   },
                   true},
        ChangeCase{"UTF-16 records truncated",
                   [](const std::string& r, const std::string&) {
                     ASSERT_EQ(truncate(r.c_str(), 0), 0);
                   },
                   false, true}),
    testing::NameByWhat());

TEST(NearestBatchTest, TellsTheLinesWithoutANumberOfBothFilesBeforeSeekingAny) {
  const TempDir dir;
  dir.Write("queries.txt", "lon,lat,name\r\n1,1,q\r\n\r\n");
  dir.Write("records.txt", "1,1,a\r\n2,2,b\r\n# comment\r\n");
  const std::string queries = dir.str() + "/queries.txt", records = dir.str() + "/records.txt";
  NumberlessLines told_queries, told_records;
  int calls = 0;
  BatchOptions options;
  options.loaded = [&](const NumberlessLines& q, const NumberlessLines& r) {
    ++calls;
    told_queries = q;
    told_records = r;
    return Error();
  };
  // Read as 0, 0 all the same, and answered as the window answers: the comment is the record
  // nearest to the header.
  const BatchRun run = Batch(queries, records, options);
  ASSERT_FALSE(run.error) << NearestBatchWarning(run.error);
  EXPECT_EQ(run.out, Expected({"lon,lat,name", "1,1,q", ""}, records));
  EXPECT_EQ(run.out, "name,,X=0,y=0,Dis=0,\nq,a,X=1,y=1,Dis=0,\n,,X=0,y=0,Dis=0,\n");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(told_queries.count, 2u);
  EXPECT_EQ(told_queries.first_line, 1u);
  EXPECT_EQ(told_records.count, 1u);
  EXPECT_EQ(told_records.first_line, 3u);

  // A failure from it ends the run before any line.
  options.loaded = [](const NumberlessLines&, const NumberlessLines&) {
    return Error(ErrorCode::kCancelled);
  };
  const BatchRun refused = Batch(queries, records, options);
  EXPECT_TRUE(refused.error.Is(ErrorCode::kCancelled));
  EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace pointtool
