// The lines of a point list whose field 1 or 2 holds no number, on the command line: read as the
// window reads them and told of once after the answer, or with --strict a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "clicks/query_nearest.h"
#include "form/controls.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"
#include "text/fields.h"

namespace pointtool {
namespace {

using testing::CliRun;
using testing::MemoryForm;
using testing::RunCli;
using testing::TempDir;

// What Text2 shows after Command2 with `p` in Text1 and `temp` as temp.txt.
std::string WindowNearest(const std::string& temp, const std::string& p) {
  const TempDir dir;
  dir.Write("temp.txt", temp);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text1, p);
  QueryNearest(form);
  EXPECT_TRUE(form.Messages().empty()) << form.Messages().front();
  return form.Text(TextBox::Text2);
}

const std::string kClean = "121.4,31.2,甲\r\n122,31,乙\r\n";
const std::string kHeader = "lon,lat,name\r\n" + kClean;
const std::string kMixed = "121.4,31.2,甲\r\n# 注释\r\n\r\n122,31,乙\r\n,5,a\r\n  7,8,x\r\n";

struct Case {
  const char* what;
  std::string file;  // the point list, FILE or temp.txt
  std::string warned;   // the warning without --strict, "{f}" standing for the file as shown
  std::string refused;  // the failure with --strict
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class NumberlessCommandTest : public ::testing::TestWithParam<Case> {};

// Each way of giving the file: named, temp.txt of the program's folder, standard input.
TEST_P(NumberlessCommandTest, AnswersAsTheWindowAndTellsOnceOrRefusesWithStrict) {
  const Case& c = GetParam();
  const TempDir dir;
  dir.Write("list.txt", c.file);
  dir.Write("temp.txt", c.file);
  struct Given {
    std::vector<std::string> args;
    std::string shown;
    std::string input;
  };
  const std::string p = "121.5,31.3";
  for (const Given& given :
       {Given{{p, dir.str() + "/list.txt"}, dir.str() + "/list.txt", ""},
        Given{{p}, dir.str() + "/temp.txt", ""}, Given{{p, "-"}, "标准输入", c.file}}) {
    auto with_file = [&](std::string text) {
      if (const auto at = text.find("{f}"); at != std::string::npos) {
        text.replace(at, 3, given.shown);
      }
      return text;
    };
    std::vector<std::string> args{"nearest"};
    args.insert(args.end(), given.args.begin(), given.args.end());
    const CliRun run = RunCli(args, dir.str(), given.input);
    SCOPED_TRACE(given.shown);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, WindowNearest(c.file, p) + "\n");
    EXPECT_EQ(run.err, with_file(c.warned));

    args.insert(args.begin() + 1, "--strict");
    const CliRun strict = RunCli(args, dir.str(), given.input);
    if (c.refused.empty()) {
      EXPECT_EQ(strict.status, 0) << strict.err;
      EXPECT_EQ(strict.out, run.out);
      EXPECT_EQ(strict.err, "");
    } else {
      EXPECT_EQ(strict.status, 1);
      EXPECT_EQ(strict.out, "");
      EXPECT_EQ(strict.err, with_file(c.refused));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberlessCommandTest,
    ::testing::Values(
        Case{"clean", kClean, "", ""},
        Case{"header", kHeader,
             "pointtool: 警告：文件“{f}”第1行的第1或第2个字段没有数值，已按0读取。\n",
             "pointtool: 文件“{f}”第1行的第1或第2个字段没有数值；有--strict时不按0读取。\n"},
        Case{"comment blank line empty field", kMixed,
             "pointtool: 警告：文件“{f}”中有3行的第1或第2个字段没有数值，已按0读取；第一处在第2"
             "行。\n",
             "pointtool: 文件“{f}”中有3行的第1或第2个字段没有数值，第一处在第2行；有--strict时不"
             "按0读取。\n"},
        // Only line 2 of the file is no number: the nearest to P is the record read as 0, 0.
        Case{"the record read as 0 wins", "500,500,far\r\n,,零\r\n",
             "pointtool: 警告：文件“{f}”第2行的第1或第2个字段没有数值，已按0读取。\n",
             "pointtool: 文件“{f}”第2行的第1或第2个字段没有数值；有--strict时不按0读取。\n"}),
    testing::NameByWhat());

// Both files of the batch, each told by its name; with --strict nothing is written.
TEST(NumberlessBatchCommandTest, TellsOfEachFileOrRefusesBoth) {
  const TempDir dir;
  const std::string queries = dir.str() + "/queries.txt", records = dir.str() + "/records.txt";
  const std::vector<std::string> query_lines = {"121.5,31.3,q1", "name,lat,lon", "122,31,q3"};
  std::string query_text, expected;
  for (const std::string& q : query_lines) {
    query_text += q + "\r\n";
    expected += GetSubStr(q, ",", 3) + "," + WindowNearest(kMixed, q) + "\n";
  }
  dir.Write("queries.txt", query_text);
  dir.Write("records.txt", kMixed);
  dir.Write("clean.txt", kClean);
  const std::string warn_queries =
      "pointtool: 警告：文件“" + queries + "”第2行的第1或第2个字段没有数值，已按0读取。\n";
  const std::string warn_records = "pointtool: 警告：文件“" + records +
                                   "”中有3行的第1或第2个字段没有数值，已按0读取；第一处在第2行。\n";

  const CliRun run = RunCli({"nearest", "--batch", queries, records}, dir.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, warn_queries + warn_records);

  // --strict before or after --batch.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"nearest", "--batch", "--strict", queries, records},
        std::vector<std::string>{"nearest", "--strict", "--batch", queries, records}}) {
    const CliRun strict = RunCli(args, dir.str());
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err,
              "pointtool: 文件“" + queries +
                  "”第2行的第1或第2个字段没有数值；有--strict时不按0读取。\n" +
                  "pointtool: 文件“" + records +
                  "”中有3行的第1或第2个字段没有数值，第一处在第2行；有--strict时不按0读取。\n");
  }

  // Only the records file; then only the query file, read from standard input.
  const CliRun clean_queries = RunCli({"nearest", "--batch", "-", records}, dir.str(), kClean);
  EXPECT_EQ(clean_queries.status, 0);
  EXPECT_EQ(clean_queries.err, warn_records);
  const CliRun strict_records =
      RunCli({"nearest", "--batch", "--strict", "-", records}, dir.str(), kClean);
  EXPECT_EQ(strict_records.status, 1);
  EXPECT_EQ(strict_records.out, "");
  const CliRun clean_records =
      RunCli({"nearest", "--batch", "-", dir.str() + "/clean.txt"}, dir.str(), query_text);
  EXPECT_EQ(clean_records.status, 0);
  EXPECT_EQ(clean_records.err,
            "pointtool: 警告：文件“标准输入”第2行的第1或第2个字段没有数值，已按0读取。\n");
  const CliRun strict_clean =
      RunCli({"nearest", "--batch", "--strict", dir.str() + "/clean.txt", dir.str() + "/clean.txt"},
             dir.str());
  EXPECT_EQ(strict_clean.status, 0) << strict_clean.err;
  EXPECT_EQ(strict_clean.err, "");

  // Among the options anywhere before "--", as --batch is; the command's help names it.
  const CliRun late = RunCli({"nearest", "121.5,31.3", "--strict", records}, dir.str());
  EXPECT_EQ(late.status, 1);
  EXPECT_EQ(late.out, "");
  const CliRun help = RunCli({"nearest", "--help"}, dir.str());
  EXPECT_NE(help.out.find("--strict"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace pointtool
