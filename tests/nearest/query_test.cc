/*
 * Runs the nearest-point query through the in-memory window and checks the text or the warning box
 * it leaves. The table tests prepare temp.txt first and click afterwards, and ExpectResult or
 * ExpectBox then looks at the events of that one click. Results are checked again under other
 * divisions of the work, which must not change a character. The remaining tests cover a second
 * click, a file that reports no size and a file without read permission.
 */
#include "clicks/query_nearest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pointfile/point_list_reader.h"
#include "query_fixture.h"
#include "support/case_name.h"

namespace pointtool {
namespace {

using testing::kText2Before;
using testing::QueryNearestTest;
using testing::TempDir;

struct ResultCase {
  const char* what;
  std::string p;         // the text of Text1
  std::string contents;  // of temp.txt
  // Name, X, y, distance and direction, joined by commas. The direction is empty when the record
  // lies on P or exactly on a diagonal, which leaves a trailing comma.
  std::string text2;
};

class QueryNearestResultTest : public QueryNearestTest,
                               public ::testing::WithParamInterface<ResultCase> {};

TEST_P(QueryNearestResultTest, WritesTheNearestRecordPieceByPiece) {
  const ResultCase& c = GetParam();
  dir_.Write("temp.txt", c.contents);
  Click(c.p);
  ExpectResult(c.text2);
  // Every way of dividing the work gives the same text.
  for (const ScanOptions& options : {ScanOptions{1, 0}, ScanOptions{4, 1, 3}}) {
    // Click clears the events first, so each ExpectResult sees one click only.
    Click(c.p, options);
    ExpectResult(c.text2);
  }
}

// Distances are degrees times 111319.9338: (3,4) from (0,0) is 5 degrees, so 556599.669. The
// larger coordinate difference names the direction: from (10,10) to (11,12.5) it is 2.5 against 1,
// hence north, while 1 against 1 names none. Among equal distances the earliest record wins. That
// also decides "blank line is 0,0": from (0.5,0.5) the blank line and (1,1) are equally far, and
// the blank line comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryNearestResultTest,
    ::testing::Values(
        ResultCase{"one record however far", "0,0", "3,4,A\r\n", "A,X=3,y=4,Dis=556599.669,北"},
        ResultCase{"first of a tie", "0,0", "1,0,first\r\n0,1,second\r\n-1,0,third\r\n",
                   "first,X=1,y=0,Dis=111319.9338,东"},
        ResultCase{"due east", "0,0", "9,9,x\r\n2,0,E\r\n", "E,X=2,y=0,Dis=222639.8676,东"},
        ResultCase{"due north", "0,0", "0,2,N\r\n", "N,X=0,y=2,Dis=222639.8676,北"},
        ResultCase{"due west", "0,0", "-2,0,W\r\n", "W,X=-2,y=0,Dis=222639.8676,西"},
        ResultCase{"due south", "0,0", "0,-2,S\r\n", "S,X=0,y=-2,Dis=222639.8676,南"},
        ResultCase{"nearer axis wins", "10,10", "11,12.5,NE\r\n",
                   "NE,X=11,y=12.5,Dis=299738.094916151,北"},
        ResultCase{"diagonal", "0,0", "1,1,D\r\n", "D,X=1,y=1,Dis=157430.160142435,"},
        ResultCase{"on P, first of them", "5,5", "5,5,A\r\n5,5,B\r\n", "A,X=5,y=5,Dis=0,"},
        ResultCase{"two fields only", "0,0", "3,4\r\n", ",X=3,y=4,Dis=556599.669,北"},
        ResultCase{"blanks in the name", "0,0", "3,4,  人民广场 \r\n",
                   "  人民广场 ,X=3,y=4,Dis=556599.669,北"},
        ResultCase{"1.50 shown anew", "1.5,0", "1.50,2.50,A\r\n",
                   "A,X=1.5,y=2.5,Dis=278299.8345,北"},
        ResultCase{"blank line is 0,0", "0.5,0.5", "3,4,A\r\n\r\n1,1,B\r\n",
                   ",X=0,y=0,Dis=78715.0800712176,"},
        ResultCase{"blank line loses a tie", "0,0", "0,0,Z\r\n\r\n", "Z,X=0,y=0,Dis=0,"},
        ResultCase{"blank line not nearest", "3,4", "\r\n3,4,A\r\n", "A,X=3,y=4,Dis=0,"},
        ResultCase{"no comma in Text1 is P at 0,0", "生成已知点P", "3,4,A\r\n-1,0,B\r\n",
                   "B,X=-1,y=0,Dis=111319.9338,西"},
        ResultCase{"P typed with blanks", " 3 , 4,junk", "0,0,O\r\n3,4,A\r\n", "A,X=3,y=4,Dis=0,"},
        ResultCase{"lone LF", "3,4", "0,0,O\n3,4,A\n9,9,Z", "A,X=3,y=4,Dis=0,"},
        ResultCase{"lone CR", "3,4", "0,0,O\r3,4,A\r9,9,Z\r", "A,X=3,y=4,Dis=0,"},
        ResultCase{"last line without line end", "3,4", "0,0,O\r\n3,4,A", "A,X=3,y=4,Dis=0,"},
        // Read as text the mark would make the first longitude 0, and B would win.
        ResultCase{"byte-order mark", "3,4",
                   "\xEF\xBB\xBF"
                   "3,4,A\r\n3,5,B\r\n",
                   "A,X=3,y=4,Dis=0,"},
        ResultCase{"GB18030 name", "3,4", "3,4,\xC8\xCB\xC3\xF1\xB9\xE3\xB3\xA1\r\n",
                   "人民广场,X=3,y=4,Dis=0,"},
        ResultCase{"undecodable name", "3,4", "3,4,a\xFF\r\n", "a\xEF\xBF\xBD,X=3,y=4,Dis=0,"}),
    testing::NameByWhat());

TEST_F(QueryNearestTest, GivesTheSameTextWhenClickedTwice) {
  dir_.Write("temp.txt", "121.9,31.9,乙\r\n121.1,31.3,甲\r\n");
  Click("121.45,31.25");
  const std::string first = form_.Text(TextBox::Text2);
  EXPECT_EQ(first, "甲,X=121.1,y=31.3,Dis=39357.5400356097,西");
  // Called directly rather than through Click, so Text1 is not typed again and Text2 still holds
  // the first answer, which must be replaced and not added to.
  QueryNearest(form_);
  EXPECT_EQ(form_.Text(TextBox::Text2), first);
  EXPECT_TRUE(form_.IsEnabled(Button::Command2));
}

struct FailureCase {
  const char* what;
  std::string p;
  // Prepares the directory before the click. It is a function and not a string because some cases
  // need a directory, a link, a pipe or no file at all.
  std::function<void(const TempDir&)> make;
  std::string message;  // "{}" stands for the full path of temp.txt
};

class QueryNearestFailureTest : public QueryNearestTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QueryNearestFailureTest, ShowsOneBoxAndLeavesText2AndTheButtonReady) {
  const FailureCase& c = GetParam();
  c.make(dir_);
  Click(c.p);
  ExpectBox(c.message);
}

void WriteTemp(const TempDir& dir, const std::string& contents) { dir.Write("temp.txt", contents); }

// "P latitude too large" creates no file and still gets the message about P, so P is checked
// before the file is opened. In "squared distance overflows" both longitudes are finite, but their
// difference of 2e200 squares to 4e400, beyond the largest double of about 1.8e308; a record of
// 1e400 is already too large by itself and gets the other message.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryNearestFailureTest,
    ::testing::Values(
        FailureCase{"missing", "0,0", [](const TempDir&) {},
                    "无法打开文件“{}”：No such file or directory"},
        FailureCase{
            "directory", "0,0",
            [](const TempDir& d) { std::filesystem::create_directory(d.path() / "temp.txt"); },
            "无法打开文件“{}”：Is a directory"},
        FailureCase{"symlink loop", "0,0",
                    [](const TempDir& d) {
                      // The link names itself as its target, so resolving it never reaches a file.
                      std::filesystem::create_symlink(d.path() / "temp.txt", d.path() / "temp.txt");
                    },
                    "无法打开文件“{}”：Too many levels of symbolic links"},
        FailureCase{"named pipe", "0,0",
                    [](const TempDir& d) { mkfifo((d.path() / "temp.txt").c_str(), 0600); },
                    "无法读取文件“{}”：它不是普通文件。"},
        FailureCase{"empty", "0,0", [](const TempDir& d) { WriteTemp(d, ""); },
                    "文件“{}”中没有任何点，无法查询最近点。"},
        FailureCase{"only a byte-order mark", "0,0",
                    [](const TempDir& d) { WriteTemp(d, "\xEF\xBB\xBF"); },
                    "文件“{}”中没有任何点，无法查询最近点。"},
        FailureCase{"P too large", "1e999,31", [](const TempDir& d) { WriteTemp(d, "1,1,a\r\n"); },
                    "已知点P“1e999,31”的坐标超出了数值范围，无法计算距离。"},
        FailureCase{"P latitude too large", "0,-1E400", [](const TempDir&) {},
                    "已知点P“0,-1E400”的坐标超出了数值范围，无法计算距离。"},
        FailureCase{"only a record too large", "0,0",
                    [](const TempDir& d) { WriteTemp(d, "1e400,0,c\r\n"); },
                    "文件“{}”第1行的坐标超出了数值范围，无法计算距离。"},
        FailureCase{"squared distance overflows", "-1e200,0",
                    [](const TempDir& d) { WriteTemp(d, "1e200,0,a\r\n"); },
                    "文件“{}”第1行的点离已知点P太远，距离超出了数值范围。"},
        FailureCase{"line too long", "0,0",
                    [](const TempDir& d) {
                      // With "1,1," in front, the second line is 4 bytes over the limit. The first
                      // record lies exactly on P, yet the query fails as a whole instead of
                      // answering from the lines before the long one.
                      WriteTemp(d, "0,0,a\r\n1,1," + std::string(kMaxPointLineBytes, 'x') + "\r\n");
                    },
                    "文件“{}”第2行太长，不是点的记录。"}),
    testing::NameByWhat());

TEST_F(QueryNearestTest, ReadsAFileWhoseSizeSaysZeroToItsEnd) {
  // /proc makes its files as they are read and gives them no size. Its lines hold no number
  // before their first ",", so at P = (0, 0) the first line is the nearest.
  std::filesystem::create_symlink("/proc/self/status", dir_.path() / "temp.txt");
  for (const ScanOptions& options : {ScanOptions{}, ScanOptions{1, 0, 7}}) {
    Click("0,0", options);
    // Taking the reported size of zero as the end would give the box for a file without points
    // instead.
    ExpectResult(",X=0,y=0,Dis=0,");
  }
}

TEST_F(QueryNearestTest, ReportsAFileThatCannotBeRead) {
  // Permission bits do not hold back effective user id 0, so the click would find the record and
  // show no box.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  dir_.Write("temp.txt", "1,1,a\r\n");
  std::filesystem::permissions(dir_.path() / "temp.txt", std::filesystem::perms::none);
  Click("0,0");
  EXPECT_EQ(form_.Messages(),
            std::vector<std::string>{"无法打开文件“" + Path() + "”：Permission denied"});
  EXPECT_TRUE(form_.IsEnabled(Button::Command2));
  // This test clicks only once, so Text2 must still hold the text the form started with.
  EXPECT_EQ(form_.Text(TextBox::Text2), kText2Before);
}

}  // namespace
}  // namespace pointtool
