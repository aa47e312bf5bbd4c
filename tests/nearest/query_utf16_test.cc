// temp.txt saved as UTF-16 (Notepad's "Unicode"), in either byte order: read as the text it is,
// with the results of the same text in UTF-8 and the names shown from their UTF-8 form.
#include <gtest/gtest.h>

#include <string>

#include "pointfile/point_list_reader.h"
#include "query_fixture.h"
#include "support/case_name.h"
#include "support/utf16_bytes.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

using testing::FromUtf8;
using testing::QueryNearestTest;
using testing::Utf16File;

struct SameTextCase {
  const char* what;
  std::string p;     // the text of Text1
  std::string text;  // of temp.txt, in UTF-8
  std::string text2;
};

class QueryUtf16SameTextTest : public QueryNearestTest,
                               public ::testing::WithParamInterface<SameTextCase> {};

TEST_P(QueryUtf16SameTextTest, ShowsWhatTheSameTextInUtf8Shows) {
  const SameTextCase& c = GetParam();
  for (const bool big_endian : {false, true}) {
    dir_.Write("temp.txt", Utf16File(FromUtf8(c.text), big_endian));
    for (const ScanOptions& options : {ScanOptions{}, ScanOptions{1, 0, 3}}) {
      Click(c.p, options);
      ExpectResult(c.text2);
    }
  }
  if (FileCodepage() == "UTF-8") {  // elsewhere the UTF-8 file's names would be decoded anew
    dir_.Write("temp.txt", c.text);
    Click(c.p);
    ExpectResult(c.text2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueryUtf16SameTextTest,
    ::testing::Values(
        // As Notepad saves it: CR LF after every line, Chinese names.
        SameTextCase{"Notepad file", "121,31", "122,33,乙\r\n121,32,人民广场\r\n120,31,外滩\r\n",
                     "人民广场,X=121,y=32,Dis=111319.9338,北"},
        SameTextCase{"lone LF and CR, no last line end", "3,4", "0,0,O\n3,4,A\r9,9,Z",
                     "A,X=3,y=4,Dis=0,"},
        SameTextCase{"first of a tie", "0,0", "1,0,first\r\n0,1,second\r\n",
                     "first,X=1,y=0,Dis=111319.9338,东"},
        SameTextCase{"surrogate pair in the name", "3,4", "3,4,😀 𠀀\r\n", "😀 𠀀,X=3,y=4,Dis=0,"},
        SameTextCase{"blanks and a fourth field", "0,0", " 3 , 4 , é ,x\r\n",
                     " é ,X=3,y=4,Dis=556599.669,北"},
        SameTextCase{"blank line is 0,0", "0.5,0.5", "3,4,A\r\n\r\n",
                     ",X=0,y=0,Dis=78715.0800712176,"},
        SameTextCase{"far record before", "0,0", "-1E200,1E200,远\r\n3,4,近\r\n",
                     "近,X=3,y=4,Dis=556599.669,北"}),
    testing::NameByWhat());

struct BrokenCase {
  const char* what;
  std::u16string units;  // of temp.txt, after its byte-order mark; need not be valid UTF-16
  std::string extra;     // raw bytes after them
  testing::QueryExpected expected;  // false and Text2, or true and the box ("{}": temp.txt)
};

class QueryUtf16BrokenTest : public QueryNearestTest,
                             public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(QueryUtf16BrokenTest, GivesTheStatedOutcomeInEitherByteOrder) {
  const BrokenCase& c = GetParam();
  for (const bool big_endian : {false, true}) {
    dir_.Write("temp.txt", Utf16File(c.units, big_endian) + c.extra);
    Click("3,4");
    Expect(c.expected);
  }
}

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
const std::string kOdd =
    "文件“{}”是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，无法读取。";

INSTANTIATE_TEST_SUITE_P(
    Table, QueryUtf16BrokenTest,
    ::testing::Values(
        // A surrogate without its partner is shown as U+FFFD; the rest of the name stays.
        BrokenCase{"high surrogate alone", u"3,4,a\xD83D\r\n", "", false,
                   "a" + kBad + ",X=3,y=4,Dis=0,"},
        BrokenCase{"low surrogate alone", u"3,4,\xDE00z", "", false, kBad + "z,X=3,y=4,Dis=0,"},
        // An odd byte count: the last character is incomplete, the file is refused.
        BrokenCase{"odd byte count", u"3,4,A\r\n", "\x0A", true, kOdd},
        BrokenCase{"odd byte after a line end", u"3,4,A\r\n9,9,B", "x", true, kOdd},
        BrokenCase{"the mark and one byte", u"", "3", true, kOdd},
        BrokenCase{"only the mark", u"", "", true, "文件“{}”中没有任何点，无法查询最近点。"},
        // The line limit counts the bytes of the UTF-8 text: 2^19 + 1 units of U+4E00 are
        // 1.5 MiB of it, though the second line holds only 1 MiB of UTF-16.
        BrokenCase{"line too long", u"3,4,A\r\n" + std::u16string(kMaxPointLineBytes / 2, u'一'),
                   "", true, "文件“{}”第2行太长，不是点的记录。"}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
