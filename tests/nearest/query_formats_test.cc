// The window's query over a point list kept as a table or as GeoJSON: the same record, digits and
// direction as over the same points in the window's own lines, and the reader's own failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clicks/query_nearest.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::MemoryForm;
using testing::TempDir;

struct Query {
  std::string text2;
  std::vector<std::string> messages;
};

Query Click(const TempDir& dir, const std::string& name, const std::string& contents,
            const std::string& p) {
  dir.Write(name, contents);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text1, p);
  const std::string path = dir.str() + "/" + name;
  QueryNearestIn(form, path, path);
  EXPECT_TRUE(form.IsEnabled(Button::Command2)) << name;
  return {form.Text(TextBox::Text2), form.Messages()};
}

TEST(QueryNearestFormatsTest, AnswersAsOverTheSamePointsInLines) {
  const TempDir dir;
  // A tie between the first two and a record on P's axis: the order and the direction count.
  const std::string lines = "1,0,first\r\n0,1,second\r\n0.5,3,far\r\n";
  const std::string csv = "名称,经度,纬度\nfirst,1,0\nsecond,0,1\n\"far\",0.5,3\n";
  const std::string tsv = "lat\tlon\tname\n0\t1\tfirst\n1\t0\tsecond\n3\t0.5\tfar\n";
  const std::string geojson =
      R"({"type":"FeatureCollection","features":[)"
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,0]},"properties":{"name":"first"}},)"
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[0,1]},"properties":{"name":"second"}},)"
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[0.5,3]},"properties":{"name":"far"}}]})";
  for (const std::string& p : {"0,0", "0.4,2.9", "-5,-5"}) {
    const Query expected = Click(dir, "temp.txt", lines, p);
    ASSERT_TRUE(expected.messages.empty());
    for (const auto& [name, contents] : {std::pair{"list.csv", csv}, std::pair{"list.TSV", tsv},
                                         std::pair{"list.geojson", geojson}}) {
      const Query query = Click(dir, name, contents, p);
      EXPECT_TRUE(query.messages.empty()) << name;
      EXPECT_EQ(query.text2, expected.text2) << name << " at " << p;
    }
  }
}

TEST(QueryNearestFormatsTest, ShowsTheReadersFailureAndKeepsTheBox) {
  const TempDir dir;
  for (const auto& [name, contents] :
       {std::pair{"bad.csv", std::string("lon,lat\n1,2\n3,x\n")},
        std::pair{"none.csv", std::string("lon,lat\n")},
        std::pair{"line.geojson",
                  std::string(R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                              R"("geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]},)"
                              R"("properties":{}}]})")}}) {
    const Query query = Click(dir, name, contents, "0,0");
    ASSERT_EQ(query.messages.size(), 1u) << name;
    EXPECT_NE(query.messages[0].find(name), std::string::npos) << query.messages[0];
    EXPECT_EQ(query.text2, MemoryForm(dir.str()).Text(TextBox::Text2)) << name;
  }
}

}  // namespace
}  // namespace pointtool
