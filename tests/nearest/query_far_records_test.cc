// Records so far from P that their distance is not a finite double: a squared distance that
// overflows, or a coordinate too large for a double. They are farther than every other record
// and never the nearest; only a file of nothing else fails, naming its first line.
#include <gtest/gtest.h>

#include <string>

#include "query_fixture.h"
#include "support/case_name.h"

namespace pointtool {
namespace {

using testing::QueryNearestTest;

struct FarCase {
  const char* what;
  std::string p;         // the text of Text1
  std::string contents;  // of temp.txt
  testing::QueryExpected expected;  // false and Text2, or true and the box ("{}": temp.txt)
};

class QueryFarRecordTest : public QueryNearestTest,
                           public ::testing::WithParamInterface<FarCase> {};

TEST_P(QueryFarRecordTest, NeverPicksAFarRecordAndFailsOnlyWithoutAnyOther) {
  const FarCase& c = GetParam();
  dir_.Write("temp.txt", c.contents);
  // One chunk, and chunks of a few bytes: the far record alone in a chunk, or with others.
  for (const ScanOptions& options : {ScanOptions{}, ScanOptions{4, 5, 3}}) {
    Click(c.p, options);
    Expect(c.expected);
  }
}

constexpr const char* kTooFar = "文件“{}”第1行的点离已知点P太远，距离超出了数值范围。";
constexpr const char* kTooLarge = "文件“{}”第1行的坐标超出了数值范围，无法计算距离。";
constexpr const char* kA = "A,X=3,y=4,Dis=556599.669,北";  // (3, 4) seen from (0, 0)

INSTANTIATE_TEST_SUITE_P(
    Table, QueryFarRecordTest,
    ::testing::Values(
        FarCase{"overflow before good", "0,0", "-1E200,1E200,far\r\n3,4,A\r\n", false, kA},
        FarCase{"overflow after good", "0,0", "3,4,A\r\n-1E200,1E200,far\r\n", false, kA},
        FarCase{"too large before good", "0,0", "1E400,5,big\r\n3,4,A\r\n", false, kA},
        FarCase{"too large after good", "0,0", "3,4,A\r\n0,-1E400,big\r\n", false, kA},
        FarCase{"after good in a longer file", "0,0", "0,0,a\r\n2,2,b\r\n1e400,0,c\r\n", false,
                "a,X=0,y=0,Dis=0,"},
        // The first of two equally near records still wins with far ones around and between.
        FarCase{"between two ties", "0,0",
                "-1E200,1E200,x\r\n1,0,first\r\n-1E200,1E200,far\r\n1E400,5\r\n0,1,second\r\n",
                false, "first,X=1,y=0,Dis=111319.9338,东"},
        // However far the finite record, it is nearer than the infinitely far one.
        FarCase{"finite but very far", "0,0", "-1E200,1E200,far\r\n1E150,1E150,B\r\n", false,
                "B,X=1E+150,y=1E+150,Dis=1.57430160142435E+155,"},
        FarCase{"P far out, one record near it", "1E200,0", "-1E200,0,far\r\n1E200,1,near\r\n",
                false, "near,X=1E+200,y=1,Dis=111319.9338,北"},
        // Nothing but far records: the first one is named, by its own kind.
        FarCase{"only overflows", "0,0", "-1E200,1E200,a\r\n1E400,5,b\r\n", true, kTooFar},
        FarCase{"only too large", "0,0", "1E400,5,b\r\n-1E200,1E200,a\r\n", true, kTooLarge},
        FarCase{"only one", "-1e200,0", "1e200,0,a", true, kTooFar},
        // A P that is not finite is refused before the file is read, as ever.
        FarCase{"P not finite", "-1E400,1E200", "3,4,A\r\n", true,
                "已知点P“-1E400,1E200”的坐标超出了数值范围，无法计算距离。"}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
