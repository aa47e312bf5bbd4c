// Huge temp.txt files: one line of 100 MB, and ten million blank lines. The query must answer
// with memory that does not grow with the file; the time taken is printed, not judged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "big_file.h"
#include "clicks/query_nearest.h"
#include "process_stats.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::Box;
using testing::MemoryForm;
using testing::Shows;
using testing::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kHugeLine = 100 * kMiB;
constexpr std::uint64_t kBlankLines = 10'000'000;
// Far below the file's size: the reader holds a line of at most 1 MiB plus a buffer or two per
// thread, never the file or the huge line.
constexpr std::int64_t kMaxPeakGrowth = 48 * kMiB;

struct BigCase {
  const char* what;
  std::string p;  // the text of Text1
  std::function<void(const std::string& path)> make;
  testing::QueryExpected expected;
};

class QueryBigFileTest : public ::testing::TestWithParam<BigCase> {};

TEST_P(QueryBigFileTest, AnswersWithBoundedMemory) {
  const BigCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  c.make(path);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text1, c.p);

  const bool peak_reset = testing::ResetPeakResident();
  const std::int64_t resident_before = testing::ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  QueryNearest(form);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const std::int64_t growth = testing::PeakResidentBytes() - resident_before;
  std::printf("[ measured ] %s: %.3f s, peak resident size %+.1f MiB\n", c.what, took.count(),
              static_cast<double>(growth) / kMiB);

  testing::ExpectQuery(form.Events(), c.expected, path);
  if (c.expected.box) {
    EXPECT_EQ(form.Text(TextBox::Text2), "返回最近点的名称和坐标");
  }
  EXPECT_TRUE(form.IsEnabled(Button::Command2));
  if (peak_reset) {
    EXPECT_LT(growth, kMaxPeakGrowth);
  } else {
    std::printf("[ measured ] the peak resident size cannot be reset here; not checked\n");
  }
}

const std::string kName64(64, 'x');
const std::string kZeroFromP = ",X=0,y=0,Dis=556599.669,南";  // (0, 0) seen from (3, 4)
const char* const kTooLong = "文件“{}”第{n}行太长，不是点的记录。";

std::string TooLong(int line) {
  std::string text = kTooLong;
  text.replace(text.find("{n}"), 3, std::to_string(line));
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    HugeLine, QueryBigFileTest,
    ::testing::Values(
        BigCase{"100 MB name without line end", "0,0",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "1,2,", kName64, kHugeLine / kName64.size());
                },
                Box(TooLong(1))},
        BigCase{"100 MB of NUL bytes", "0,0",
                [](const std::string& path) { testing::WriteHole(path, kHugeLine); },
                Box(TooLong(1))},
        BigCase{"two records then 100 MB", "0,0",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "0,0,a\r\n1,1,b\r\n", kName64,
                                         kHugeLine / kName64.size());
                },
                Box(TooLong(3))},
        // The reading stops at the first line that cannot be a record; a record after it
        // would not be seen, so none is reported.
        BigCase{"100 MB line ended then a record", "3,4",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "", kName64, kHugeLine / kName64.size(),
                                         "\r\n3,4,A\r\n");
                },
                Box(TooLong(1))}),
    testing::NameByWhat());

INSTANTIATE_TEST_SUITE_P(
    TenMillionBlankLines, QueryBigFileTest,
    ::testing::Values(
        // Every blank line is a record at (0, 0) with an empty name; the first one wins.
        BigCase{"CR LF", "3,4",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "", "\r\n", kBlankLines);
                },
                Shows(kZeroFromP)},
        BigCase{"LF then a named record at the same place", "3,4",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "", "\n", kBlankLines, "0,0,last");
                },
                Shows(kZeroFromP)},
        BigCase{"CR after a named record at the same place", "3,4",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "0,0,first\r\n", "\r", kBlankLines);
                },
                Shows("first" + kZeroFromP)},
        BigCase{"CR LF then the nearest record", "3,4",
                [](const std::string& path) {
                  testing::WriteRepeated(path, "", "\r\n", kBlankLines, "3,4,P\r\n");
                },
                Shows("P,X=3,y=4,Dis=0,")}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
