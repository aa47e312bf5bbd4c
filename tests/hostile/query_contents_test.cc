// temp.txt files whose bytes a point list file should never hold, each with what the query
// must make of them: NUL bytes, names in no valid encoding, lines of nothing but commas, numbers
// behind a long run of blanks.
#include <gtest/gtest.h>

#include <string>

#include "clicks/query_nearest.h"
#include "pointfile/point_list_reader.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

using testing::Box;
using testing::ExpectQuery;
using testing::MemoryForm;
using testing::QueryExpected;
using testing::Shows;
using testing::TempDir;

using namespace std::string_literals;  // "..."s keeps NUL bytes

struct ContentsCase {
  const char* what;
  std::string p;         // the text of Text1
  std::string contents;  // of temp.txt
  QueryExpected expected;
  bool utf8_files = false;  // the expectation holds when point list files are UTF-8
};

class QueryContentsTest : public ::testing::TestWithParam<ContentsCase> {};

TEST_P(QueryContentsTest, GivesTheStatedOutcome) {
  const ContentsCase& c = GetParam();
  if (c.utf8_files && FileCodepage() != "UTF-8") {
    GTEST_SKIP() << "point list files here are " << FileCodepage();
  }
  TempDir dir;
  dir.Write("temp.txt", c.contents);
  // Tiny chunks and reads put chunk and read boundaries inside every line. (A line still in
  // the making is scanned again from its start after each read, so a line of a MiB is read in
  // larger pieces, or it would take a minute.)
  const std::size_t read_bytes = c.contents.size() < 65536 ? 16 : 4096;
  for (const ScanOptions& options : {ScanOptions{}, ScanOptions{4, 64, read_bytes}}) {
    MemoryForm form(dir.str());
    form.Type(TextBox::Text1, c.p);
    QueryNearest(form, options);
    ExpectQuery(form.Events(), c.expected, dir.str() + "/temp.txt");
    if (c.expected.box) {
      EXPECT_EQ(form.Text(TextBox::Text2), "返回最近点的名称和坐标");
    }
    EXPECT_TRUE(form.IsEnabled(Button::Command2));
  }
}

const std::string kCommaLine = std::string(kMaxPointLineBytes, ',');
const std::string kAtP = ",X=3,y=4,Dis=0,";                   // a record on P = (3, 4)
const std::string kZeroFromP = ",X=0,y=0,Dis=556599.669,南";  // (0, 0) seen from (3, 4)
const std::string kZeroFromOnes = ",X=0,y=0,Dis=157430.160142435,";  // (0, 0) from (1, 1)
const std::string kBad = "\xEF\xBF\xBD";                               // U+FFFD

INSTANTIATE_TEST_SUITE_P(
    Nul, QueryContentsTest,
    ::testing::Values(
        // A NUL is a byte of the name like any other, and comes out as one.
        ContentsCase{"inside a name", "3,4", "3,4,a\0b\r\n"s, Shows("a\0b"s + kAtP)},
        ContentsCase{"the whole name", "3,4", "3,4,\0\r\n"s, Shows("\0"s + kAtP)},
        // It is no part of a number: the number ends before it, or is 0 when it comes first.
        ContentsCase{"after the digits", "3,4", "3\0009,4\0009,A\r\n"s, Shows("A" + kAtP)},
        ContentsCase{"before the digits", "3,4", "\0003,4,A\r\n"s,
                     Shows("A,X=0,y=4,Dis=333959.8014,西")},
        ContentsCase{"in place of the commas", "3,4", "3\0004\000A\r\n"s, Shows(kZeroFromP)},
        ContentsCase{"a line of them", "3,4", std::string(1000, '\0') + "\r\n", Shows(kZeroFromP)},
        ContentsCase{"no line end at all", "3,4", std::string(1000, '\0'), Shows(kZeroFromP)},
        ContentsCase{"in P", "3\0009,4"s, "3,4,A\r\n", Shows("A" + kAtP)}),
    testing::NameByWhat());

INSTANTIATE_TEST_SUITE_P(
    Encoding, QueryContentsTest,
    ::testing::Values(
        // Not UTF-8, but GB18030: a four-byte sequence of it.
        ContentsCase{"GB18030 four bytes", "3,4", "3,4,\x94\x39\xFC\x36\r\n", Shows("😀" + kAtP),
                     true},
        // A UTF-8 name cut short whose bytes happen to be GB18030 is shown as GB18030.
        ContentsCase{"UTF-8 cut short", "3,4", "3,4,\xE4\xBAx\r\n", Shows("浜x" + kAtP), true},
        // Valid in neither: each byte that does not decode becomes U+FFFD, the rest stays.
        ContentsCase{"UTF-8 with a stray byte", "3,4", "3,4,人\xFF\r\n", Shows("人" + kBad + kAtP),
                     true},
        ContentsCase{"UTF-8 surrogate", "3,4", "3,4,\xED\xA0\x80\r\n",
                     Shows(kBad + kBad + kBad + kAtP), true},
        ContentsCase{"lone continuation bytes", "3,4", "3,4,\x80\x80\r\n",
                     Shows(kBad + kBad + kAtP), true},
        // Only the name that wins is decoded; broken names of other records do no harm.
        ContentsCase{"broken names elsewhere", "3,4", "9,9,\xFF\xFE\r\n3,4,好\r\n0,0,\x80\r\n",
                     Shows("好" + kAtP), true},
        // A UTF-16 mark is taken at its word: a U+0000 in the text is a NUL in the name.
        ContentsCase{"UTF-16 with a NUL in the name", "3,4",
                     "\xFF\xFE"
                     "3\0,\0004\0,\0a\0\0\0b\0\r\0\n\0"s,
                     Shows("a\0b"s + kAtP)},
        // 8-bit text behind a UTF-16 mark: pairs of its bytes are characters of no meaning
        // here, so a line without "," (a record at 0,0), or half a character at the end.
        ContentsCase{"UTF-16 mark before 8-bit text", "3,4",
                     "\xFF\xFE"
                     "3,4,AB\r\n",
                     Shows(kZeroFromP)},
        ContentsCase{
            "UTF-16 mark before 8-bit text, odd", "3,4",
            "\xFE\xFF"
            "3,4,A\r\n",
            Box("文件“{}”是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，"
                "无法读取。")}),
    testing::NameByWhat());

INSTANTIATE_TEST_SUITE_P(
    Commas, QueryContentsTest,
    ::testing::Values(
        // Every field empty: a record at (0, 0) with an empty name.
        ContentsCase{"one", "1,1", ",\r\n", Shows(kZeroFromOnes)},
        ContentsCase{"two", "1,1", ",,\r\n", Shows(kZeroFromOnes)},
        ContentsCase{"many", "1,1", ",,,,,,,,,,,,,,,,\r\n", Shows(kZeroFromOnes)},
        // Blanks read as no number; the one between the second and third comma is the name.
        ContentsCase{"with blanks", "1,1", " , \t, ,\r\n", Shows(" " + kZeroFromOnes)},
        ContentsCase{"before a farther record", "1,1", ",,,\r\n5,5,far\r\n",
                     Shows(kZeroFromOnes)},
        ContentsCase{"after a nearer record", "1,1", "1,1,near\r\n,,,\r\n",
                     Shows("near,X=1,y=1,Dis=0,")},
        ContentsCase{"the longest line taken", "1,1", kCommaLine + "\r\n", Shows(kZeroFromOnes)},
        ContentsCase{"one more than that", "1,1", "1,1,a\r\n" + kCommaLine + ",\r\n",
                     Box("文件“{}”第2行太长，不是点的记录。")}),
    testing::NameByWhat());

const std::string kPad(40000, ' ');   // past the 16-bit range of field positions
const std::string kLong(40000, 'n');

INSTANTIATE_TEST_SUITE_P(
    Length, QueryContentsTest,
    ::testing::Values(
        // Field positions past the 16-bit range split as any other.
        ContentsCase{"blanks before the number", "3,4", kPad + "3,4,far\r\n", Shows("far" + kAtP)},
        ContentsCase{"name past 32767 bytes", "3,4", "3,4," + kLong + ",x\r\n",
                     Shows(kLong + kAtP)},
        ContentsCase{"fourth comma past 32767 bytes", "3,4", "3,4,n" + kPad + ",x\r\n",
                     Shows("n" + kPad + kAtP)}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
