// The readers of each input format, on tables of small texts: what a layer holds (columns,
// fields with their kinds, points, lines) or why it is refused. Every text is read on one
// thread and again in ranges of a few bytes on several, which must give the same layer.
#include "formats/layer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "formats/file_text.h"
#include "formats/layer_warning.h"
#include "platform/env.h"
#include "pointfile/point_list_reader.h"
#include "process_stats.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

// A layer in one text: its columns with the coordinate and name columns, then a row a line,
// "line: field|field|…", each field marked by its kind: # number, ~ null, @ JSON, plain text.
std::string Dump(const Layer& layer) {
  std::string out;
  for (std::size_t c = 0; c < layer.columns().size(); ++c) {
    out += (c > 0 ? "," : "") + layer.columns()[c];
  }
  // The coordinate columns use the value kNoColumn for "none" while the name column is an
  // optional, so both are turned into "-"; an empty table gives " [- - -]".
  const auto index = [](std::size_t c) {
    return c == Layer::kNoColumn ? std::string("-") : std::to_string(c);
  };
  out += " [" + index(layer.lon_column()) + " " + index(layer.lat_column()) + " " +
         (layer.name_column() ? std::to_string(*layer.name_column()) : "-") + "]\n";
  for (std::size_t r = 0; r < layer.size(); ++r) {
    out += std::to_string(layer.line(r)) + ":";
    // Runs over the layer's columns, not over what the row's own text held, so a short row shows
    // the fields it lacks: "1,2" under four columns gives "#1|#2||".
    for (std::size_t c = 0; c < layer.columns().size(); ++c) {
      const FieldView field = layer.field(r, c);
      out += c > 0 ? "|" : " ";
      switch (field.kind) {
        case FieldKind::kText: break;
        case FieldKind::kNumber: out += "#"; break;
        case FieldKind::kNull: out += "~"; break;
        case FieldKind::kJson: out += "@"; break;
      }
      out += field.text;
    }
    out += "\n";
  }
  return out;
}

// The ways a text is read: whole on one thread, and in ranges of 1 and 7 bytes on several.
const LayerOptions kPlans[] = {{1, 1u << 20}, {4, 1}, {3, 7}};

std::string PlanName(const LayerOptions& plan) {
  return std::to_string(plan.threads) + " threads, ranges of " + std::to_string(plan.range_bytes);
}

// One text and the layer expected of it. The tables fill the members by position, so their order
// matters. An empty points is not compared, which also holds for layers without rows.
struct ReadCase {
  const char* what;
  InputFormat format;
  std::string text;
  ColumnChoice choice;
  std::string layer;             // Dump of the layer
  std::vector<Point> points{};  // checked when given
};

// Runs one case through every plan. Ranges of one byte put a boundary at each place where a reader
// could go wrong: inside quotes, between CR and LF, within a UTF-8 character. A failed ASSERT
// leaves this function only, so the remaining plans of the case are passed over while the caller
// goes on to its next case.
void ExpectReads(const ReadCase& c) {
  for (const LayerOptions& plan : kPlans) {
    SCOPED_TRACE(std::string(c.what) + ", " + PlanName(plan));
    const Result<Layer> layer = ParseLayer(c.text, "t", c.format, c.choice, NoProgress(), plan);
    ASSERT_TRUE(layer.ok()) << LayerWarning(layer.error());
    EXPECT_EQ(Dump(*layer), c.layer);
    // Dump shows a field's text, not the number made of it; the points check that "2e1" became 20
    // and that the longitude comes first even where the latitude column stands before it.
    if (!c.points.empty()) {
      EXPECT_EQ(layer->points(), c.points);
    }
  }
}

TEST(TableLayerTest, ReadsRowsAsRfc4180HasThem) {
  // Only the columns taken as coordinates are marked as numbers: with both x and longitude in the
  // header, longitude wins and the 1 under x stays text. Header names keep their blanks in the
  // dump although they are matched without them. Decoding is decided field by field, as the row
  // with a GBK name beside a UTF-8 note shows.
  const ReadCase cases[] = {
      {"plain", InputFormat::kCsv, "lon,lat,name\n121.5,31.25,上海\n-0.5,2e1,b\n", {},
       "lon,lat,name [0 1 2]\n2: #121.5|#31.25|上海\n3: #-0.5|#2e1|b\n",
       {{121.5, 31.25}, {-0.5, 20}}},
      {"byte-order mark, CR LF, names in any case and order", InputFormat::kCsv,
       "\xEF\xBB\xBFName,LAT,Lon\r\nA,1,2\r\nB,3,4\r\n", {},
       "Name,LAT,Lon [2 1 0]\n2: A|#1|#2\n3: B|#3|#4\n", {{2, 1}, {4, 3}}},
      {"quoted fields with separators and doubled quotes", InputFormat::kCsv,
       "id,x,y\n\"a \"\"q\"\", b\",\"1.5\",\"2\"\n,3,4\n", {},
       "id,x,y [1 2 -]\n2: a \"q\", b|#1.5|#2\n3: |#3|#4\n", {{1.5, 2}, {3, 4}}},
      {"line breaks inside quotes count as lines", InputFormat::kCsv,
       "name,lon,lat\n\"two\nlines\",1,2\n\"three\r\nx\r\ny\",3,4\nc,5,6\n", {},
       "name,lon,lat [1 2 0]\n2: two\nlines|#1|#2\n4: three\r\nx\r\ny|#3|#4\n7: c|#5|#6\n"},
      {"Chinese column names", InputFormat::kCsv, "名称,经度,纬度\n点,121,31\n", {},
       "名称,经度,纬度 [1 2 0]\n2: 点|#121|#31\n"},
      {"lon before x, lat before y, name before title", InputFormat::kCsv,
       "x,title,y,lat,name,longitude\n1,t,2,3,n,4\n", {},
       "x,title,y,lat,name,longitude [5 3 4]\n2: 1|t|2|#3|n|#4\n"},
      {"blanks around names and numbers", InputFormat::kCsv, " lng , Latitude \n 1.5 ,\t-2 \n",
       {}, " lng , Latitude  [0 1 -]\n2: #1.5|#-2\n", {{1.5, -2}}},
      {"a row with fewer fields has empty ones", InputFormat::kCsv,
       "lon,lat,name,extra\n1,2\n3,4,c\n", {},
       "lon,lat,name,extra [0 1 2]\n2: #1|#2||\n3: #3|#4|c|\n"},
      {"empty lines are no rows; no line end at the end", InputFormat::kCsv,
       "\nlon,lat\n\n1,2\r\n\r\n\n3,4", {}, "lon,lat [0 1 -]\n4: #1|#2\n7: #3|#4\n"},
      {"a quote inside a field and text after a closing quote are text", InputFormat::kCsv,
       "lon,lat,name\n1,2,ab\"c\n3,4,\"q\"z\n5,6,\"\n\"\n", {},
       "lon,lat,name [0 1 2]\n2: #1|#2|ab\"c\n3: #3|#4|qz\n4: #5|#6|\n\n"},
      {"chosen columns, in any case", InputFormat::kCsv, "east,north,label,name\n1,2,a,b\n",
       {"East", "NORTH", "label"}, "east,north,label,name [0 1 2]\n2: #1|#2|a|b\n"},
      {"a header without rows", InputFormat::kCsv, "lon,lat\r\n", {}, "lon,lat [0 1 -]\n"},
      {"an empty file", InputFormat::kCsv, "", {}, " [- - -]\n"},
      {"nothing but a mark and empty lines", InputFormat::kCsv, "\xEF\xBB\xBF\r\n\n", {},
       " [- - -]\n"},
      {"fields and names not in UTF-8 decoded as the point list's names", InputFormat::kCsv,
       "\xBE\xAD\xB6\xC8,\xCE\xB3\xB6\xC8,\xC3\xFB\xB3\xC6,note\n"
       "1,2,\xC4\xE3\xBA\xC3,上海\n3,4,\"a\xFF\",\xC9\xCF\n",
       {}, "经度,纬度,名称,note [0 1 2]\n2: #1|#2|你好|上海\n3: #3|#4|a\uFFFD|上\n"},
      {"TSV: tabs separate, commas are text", InputFormat::kTsv,
       "lon\tlat\tname\n1\t2\t\"a\tb\"\n3\t4\tc,d\n", {},
       "lon,lat,name [0 1 2]\n2: #1|#2|a\tb\n3: #3|#4|c,d\n"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

// The separator that the header shows, or the one chosen; decimal commas between semicolons;
// the points of a WKT column, their coordinates after the header's columns.
TEST(TableLayerTest, ReadsTheShapesOfTablesThatGisPeopleHold) {
  ColumnChoice pipes;
  pipes.separator = '|';
  ColumnChoice shape;
  shape.geometry = "Shape";
  // A decimal comma becomes a point in the field's text itself, "1,5" to "1.5", and "4.5" is read
  // in the same table. For a WKT column the layer adds lon and lat at the end: two header columns
  // become four, with the coordinates at 2 and 3. Where the header has its own lon and lat they
  // win, and nothing is added. With pipes chosen, the third column is named "a,b,c", so that dump
  // shows three columns, not five.
  const ReadCase cases[] = {
      {"semicolons and decimal commas, as Excel saves them in Europe", InputFormat::kCsv,
       "name;lon;lat\n\"a;b\";1,5;-2,25\nc,d;3;4.5\n", {},
       "name,lon,lat [1 2 0]\n2: a;b|#1.5|#-2.25\n3: c,d|#3|#4.5\n", {{1.5, -2.25}, {3, 4.5}}},
      {"tabs in a .csv", InputFormat::kCsv, "lon\tlat\tname\n1\t2\ta,b\n", {},
       "lon,lat,name [0 1 2]\n2: #1|#2|a,b\n"},
      {"pipes", InputFormat::kCsv, "lon|lat|name\n1|2|a,b\n", {},
       "lon,lat,name [0 1 2]\n2: #1|#2|a,b\n"},
      {"a chosen separator over the header's", InputFormat::kCsv, "lon|lat|a,b,c\n1|2|x\n",
       pipes, "lon,lat,a,b,c [0 1 -]\n2: #1|#2|x\n"},
      {"a WKT column, as ogr2ogr writes one", InputFormat::kCsv,
       "WKT,name\n\"POINT (121.5 31.25)\",a\npoint(-1 2e1),b\n\"POINT Z (3 4 5)\",c\n"
       " POINT ZM ( 6\t7 8 9 ) \n",
       {},
       "WKT,name,lon,lat [2 3 1]\n2: POINT (121.5 31.25)|a|#121.5|#31.25\n"
       "3: point(-1 2e1)|b|#-1|#2e1\n4: POINT Z (3 4 5)|c|#3|#4\n"
       "5:  POINT ZM ( 6\t7 8 9 ) ||#6|#7\n",
       {{121.5, 31.25}, {-1, 20}, {3, 4}, {6, 7}}},
      {"a chosen geometry column", InputFormat::kTsv, "x\tshape\n9\tPOINT (1 2)\n", shape,
       "x,shape,lon,lat [2 3 -]\n2: 9|POINT (1 2)|#1|#2\n"},
      {"lon and lat before a geometry column", InputFormat::kCsv,
       "geom,lon,lat\nPOINT (9 9),1,2\n", {}, "geom,lon,lat [1 2 -]\n2: POINT (9 9)|#1|#2\n"},
      {"a point list whose first line has tabs and no commas is a TSV table", InputFormat::kLines,
       "\nlon\tlat\tname\n121.5\t31.25\ta,b\n", {},
       "lon,lat,name [0 1 2]\n3: #121.5|#31.25|a,b\n"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

struct FailCase {
  const char* what;
  InputFormat format;
  std::string text;
  ColumnChoice choice;
  ErrorCode code;
  std::uint64_t line = 0;
  std::string detail{};
  std::uint64_t count = 0;
  std::string warning{};  // checked when given
};

// Each plan must give the same error down to the line, though a range that starts in the middle of
// the text cannot tell its line number until the lines before it are counted. The shown name ends
// in .csv for GeoJSON too; the format comes from the argument, not from that name.
void ExpectFails(const FailCase& c) {
  for (const LayerOptions& plan : kPlans) {
    SCOPED_TRACE(std::string(c.what) + ", " + PlanName(plan));
    const Result<Layer> layer = ParseLayer(c.text, "t.csv", c.format, c.choice, NoProgress(), plan);
    ASSERT_FALSE(layer.ok()) << Dump(*layer);
    const Error error = layer.error();
    EXPECT_EQ(error.code(), c.code) << LayerWarning(error);
    EXPECT_EQ(error.path(), "t.csv");
    EXPECT_EQ(error.line(), c.line);
    EXPECT_EQ(error.detail(), c.detail);
    EXPECT_EQ(error.count(), c.count);
    if (!c.warning.empty()) {
      EXPECT_EQ(LayerWarning(error), c.warning);
    }
  }
}

// Tells the error codes apart: text that is no number is kBadField, a well-formed number too large
// for a double is kNotFinite, and a quote still open at the end of the text is kBadQuote at the
// line where it opened.
TEST(TableLayerTest, RefusesWhatIsNoTableOfPoints) {
  const FailCase cases[] = {
      {"a coordinate that is no number", InputFormat::kCsv, "lon,lat\n1,2\n3,abc\n5,6\n", {},
       ErrorCode::kBadField, 3, "lat", 0, "无法读取文件“t.csv”：第3行“lat”列不是数。"},
      {"the line of the field, after a quoted line break", InputFormat::kCsv,
       "name,lon,lat\n\"a\nb\",1,2\n\"c\nd\",x,2\n", {}, ErrorCode::kBadField, 5, "lon"},
      {"numbers in the strict form only", InputFormat::kCsv, "lon,lat\n1,2\n0x10,2\n", {},
       ErrorCode::kBadField, 3, "lon"},
      {"inf is no number", InputFormat::kCsv, "lon,lat\ninf,2\n", {}, ErrorCode::kBadField, 2,
       "lon"},
      {"a decimal comma", InputFormat::kTsv, "lon\tlat\n1,5\t2\n", {}, ErrorCode::kBadField, 2,
       "lon"},
      {"a missing coordinate", InputFormat::kCsv, "lon,lat,name\n1,2,a\n1\n", {},
       ErrorCode::kBadField, 3, "lat"},
      {"a number beyond a double", InputFormat::kCsv, "lon,lat\n1E400,2\n", {},
       ErrorCode::kNotFinite, 2, "lon"},
      {"more fields than the header", InputFormat::kCsv, "lon,lat\n1,2\n1,2,3\n", {},
       ErrorCode::kTooManyFields, 3, "", 3,
       "无法读取文件“t.csv”：第3行有3个字段，比表头的2个多。"},
      {"a chosen column that is missing", InputFormat::kCsv, "lon,lat\n1,2\n", {"east", "", ""},
       ErrorCode::kNoColumn, 0, "east", 0, "无法读取文件“t.csv”：表头中没有“east”列。"},
      {"a chosen name column that is missing", InputFormat::kCsv, "lon,lat\n1,2\n",
       {"", "", "label"}, ErrorCode::kNoColumn, 0, "label"},
      {"no longitude column, even without rows", InputFormat::kCsv, "a,lat\n", {},
       ErrorCode::kNoColumn, 0, "", 1},
      {"no latitude column", InputFormat::kCsv, "lon,b\n1,2\n", {}, ErrorCode::kNoColumn, 0, "",
       2},
      {"a quote that never closes", InputFormat::kCsv, "lon,lat\n1,2\n3,\"4\n5,6\n", {},
       ErrorCode::kBadQuote, 3},
      {"a header whose quote never closes", InputFormat::kCsv, "\"lon,lat\n1,2\n", {},
       ErrorCode::kBadQuote, 1},
      {"a decimal comma between commas is two fields", InputFormat::kCsv, "lon,lat\n1,5,2\n",
       {}, ErrorCode::kTooManyFields, 2, "", 3},
      {"a WKT column of another shape", InputFormat::kCsv,
       "id,WKT\n1,POINT (1 2)\n2,\"LINESTRING (1 2,3 4)\"\n", {}, ErrorCode::kBadField, 3,
       "WKT", 1, "无法读取文件“t.csv”：第3行“WKT”列不是WKT的点（POINT (x y)）。"},
      {"a WKT point of one number", InputFormat::kCsv, "wkt\nPOINT (1)\n", {},
       ErrorCode::kBadField, 2, "wkt", 1},
      {"a WKT point without a parenthesis", InputFormat::kCsv, "wkt\nPOINT (1 2\n", {},
       ErrorCode::kBadField, 2, "wkt", 1},
      {"an empty WKT point", InputFormat::kCsv, "wkt\nPOINT EMPTY\n", {},
       ErrorCode::kBadField, 2, "wkt", 1},
      {"a WKT coordinate beyond a double", InputFormat::kCsv, "wkt\nPOINT (1 1e999)\n", {},
       ErrorCode::kNotFinite, 2, "wkt"},
      {"no column of longitudes nor of points", InputFormat::kCsv, "a;lat\n1;2\n", {},
       ErrorCode::kNoColumn, 0, "", 1},
  };
  for (const FailCase& c : cases) ExpectFails(c);
}

// With skip_invalid, rows and features without a point (an empty coordinate, an empty WKT
// point, a null geometry) are left out and counted, the first one's line kept; a field that is
// no number still fails.
TEST(LayerTest, SkipsRowsWithoutAPointWhenAsked) {
  ColumnChoice skip;
  skip.skip_invalid = true;
  const std::string feature =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"a":1}})";
  const std::string no_point = R"({"type":"Feature","geometry":null,"properties":{"a":2}})";
  // In a table, first is a line counted from 1; in GeoJSON it is a feature's position counted from
  // 0. A feature skipped at position 0 gives first 0, so first alone cannot tell whether anything
  // was left out. The kept rows of a table keep their file lines (row d is still 6), while kept
  // features are numbered anew: the one at position 1 shows as 0.
  const struct {
    ReadCase read;
    std::uint64_t skipped, first;
  } cases[] = {
      {{"empty cells", InputFormat::kCsv, "lon,lat,name\n1,2,a\n,,b\n3, ,c\n5\n7,8,d\n", skip,
        "lon,lat,name [0 1 2]\n2: #1|#2|a\n6: #7|#8|d\n"},
       3, 3},
      {{"short rows around one skipped", InputFormat::kCsv, "lon,lat,name\n1,2\n3\n4,5,e\n",
        skip, "lon,lat,name [0 1 2]\n2: #1|#2|\n4: #4|#5|e\n"},
       1, 3},
      {{"empty WKT points", InputFormat::kCsv, "WKT,n\nPOINT EMPTY,a\n,b\nPOINT (1 2),c\n",
        skip, "WKT,n,lon,lat [2 3 -]\n4: POINT (1 2)|c|#1|#2\n"},
       2, 2},
      {{"null and missing geometries", InputFormat::kGeoJson,
        R"({"type":"FeatureCollection","features":[)" + no_point + "," + feature +
            R"(,{"type":"Feature","properties":{"a":3}}]})",
        skip, "lon,lat,a [0 1 -]\n0: #1|#2|#1\n"},
       2, 0},
      {{"a null geometry in a sequence", InputFormat::kGeoJson, feature + "\n" + no_point + "\n",
        skip, "lon,lat,a [0 1 -]\n0: #1|#2|#1\n"},
       1, 1},
  };
  for (const auto& c : cases) {
    ExpectReads(c.read);
    // ExpectReads keeps no layer, so the text is parsed again for the counts. They have to add up
    // over the ranges, and the first skipped row must be the earliest in the file, not the first
    // that some thread met.
    for (const LayerOptions& plan : kPlans) {
      const Result<Layer> layer =
          ParseLayer(c.read.text, "t", c.read.format, c.read.choice, NoProgress(), plan);
      ASSERT_TRUE(layer.ok()) << c.read.what;
      EXPECT_EQ(layer->skipped(), c.skipped) << c.read.what << ", " << PlanName(plan);
      EXPECT_EQ(layer->first_skipped(), c.first) << c.read.what << ", " << PlanName(plan);
    }
  }
  ExpectFails({"a coordinate that is no number", InputFormat::kCsv, "lon,lat\n,\nabc,2\n", skip,
               ErrorCode::kBadField, 3, "lon"});
  ExpectFails({"a WKT point of another shape", InputFormat::kCsv,
               "wkt\n\"LINESTRING (1 2,3 4)\"\n", skip, ErrorCode::kBadField, 2, "wkt", 1});
}

// A file with a NUL byte among its first bytes (an image, a shapefile, a zip) is refused in
// every format, rather than read as records at 0,0 or as a table of one odd column.
TEST(LayerTest, RefusesABinaryFile) {
  // The length is given because a string made from the bare literal would end at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  const FailCase cases[] = {
      {"a point list", InputFormat::kLines, "1,2\n" + nul + "\x7f\n", {},
       ErrorCode::kBinaryFile, 0, "", 0,
       "无法读取文件“t.csv”：它是二进制文件（开头有NUL字节），不是点的列表。"},
      {"a table", InputFormat::kCsv, "lon,lat\n1,2," + nul + "\n", {}, ErrorCode::kBinaryFile},
      {"a NUL late in the first block", InputFormat::kTsv,
       "lon\tlat\n" + std::string(kBinaryCheckBytes - 9, ' ') + nul, {}, ErrorCode::kBinaryFile},
      {"GeoJSON", InputFormat::kGeoJson, nul + "{}", {}, ErrorCode::kBinaryFile},
  };
  // In the TSV case the header takes 8 bytes and the blanks kBinaryCheckBytes - 9, which puts the
  // NUL at the very last byte of the checked block.
  for (const FailCase& c : cases) ExpectFails(c);
  // Past the first block, a NUL is the format's to judge: a field of text here.
  const Result<Layer> late =
      ParseLayer("lon,lat,n\n1,2," + std::string(kBinaryCheckBytes, 'x') + nul + "\n", "t",
                 InputFormat::kCsv, {}, NoProgress());
  // The 14 bytes before the run of x's and the run itself push the NUL past the checked block.
  ASSERT_TRUE(late.ok()) << LayerWarning(late.error());
  EXPECT_EQ(late->size(), 1u);
}

// A range that starts right after a quote taken for an opening one is read again from where
// the range before it ended, so a stray quote early on changes nothing after it.
TEST(TableLayerTest, StrayQuotesDoNotMisleadTheRanges) {
  std::string text = "lon,lat,name\n1,2,5\" disk\n";
  std::string dump = "lon,lat,name [0 1 2]\n2: #1|#2|5\" disk\n";
  for (int i = 3; i < 400; ++i) {
    text += std::to_string(i) + ",0,\"n\n" + std::to_string(i) + "\"\n";
    dump += std::to_string(2 * i - 3) + ": #" + std::to_string(i) + "|#0|n\n" +
            std::to_string(i) + "\n";
  }
  ExpectReads({"stray quote", InputFormat::kCsv, text, {}, dump});
}

// Strings are unescaped, numbers keep their spelling ("1.50", "-2e3"), and true, false, arrays and
// objects stay as JSON text, inner blanks included. A property that is null and one that the
// feature lacks read the same, as null.
TEST(GeoJsonLayerTest, ReadsPointsAndEveryKindOfProperty) {
  // After lon and lat come the property names in the order in which they first appear: extra
  // stands before n in the second feature but last in the layer, since n was known from the first.
  // Rows are numbered from 0 by feature, even where a sequence spreads a document over two lines.
  // A third coordinate gets no column.
  const ReadCase cases[] = {
      {"properties of each kind, keys in the order first seen", InputFormat::kGeoJson,
       R"({"type":"FeatureCollection","features":[
           {"type":"Feature","geometry":{"type":"Point","coordinates":[121.50, 31.2, 10]},
            "properties":{"name":"a\"b\u00e9","n":1.50,"t":true,"f":false,"z":null,
                          "o":{"k":[1, 2]},"arr":[1,"x"]}},
           {"properties":{"extra":"x","n":-2e3},"type":"Feature",
            "geometry":{"coordinates":[1,2],"type":"Point"}}]})",
       {},
       "lon,lat,name,n,t,f,z,o,arr,extra [0 1 2]\n"
       "0: #121.50|#31.2|a\"bé|#1.50|@true|@false|~|@{\"k\":[1, 2]}|@[1,\"x\"]|~\n"
       "1: #1|#2|~|#-2e3|~|~|~|~|~|x\n",
       {{121.5, 31.2}, {1, 2}}},
      {"members in any order, unknown ones and null properties", InputFormat::kGeoJson,
       "\xEF\xBB\xBF" R"({"features":[{"geometry":{"type":"Point","coordinates":[1,2]},
        "properties":null,"id":7}],"crs":{"type":"name"},"type":"FeatureCollection"})",
       {}, "lon,lat [0 1 -]\n0: #1|#2\n"},
      {"the name from a chosen property", InputFormat::kGeoJson,
       R"({"type":"FeatureCollection","features":[{"type":"Feature",
        "geometry":{"type":"Point","coordinates":[1,2]},"properties":{"name":"a","label":"b"}}]})",
       {"", "", "label"}, "lon,lat,name,label [0 1 3]\n0: #1|#2|a|b\n"},
      {"an empty collection", InputFormat::kGeoJson,
       R"({"type":"FeatureCollection","features":[]})", {}, "lon,lat [0 1 -]\n"},
      {"a text sequence, one feature a line", InputFormat::kGeoJson,
       R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"a":1}})"
       "\n"
       R"({"properties":{"b":"x"},"geometry":{"coordinates":[3,4],"type":"Point"},"type":"Feature"})"
       "\n",
       {}, "lon,lat,a,b [0 1 -]\n0: #1|#2|#1|~\n1: #3|#4|~|x\n", {{1, 2}, {3, 4}}},
      {"a sequence of record separators, documents over lines", InputFormat::kGeoJson,
       "\x1e{\"type\":\"Feature\",\n\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}\n"
       "\x1e{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[3,4]}}\n",
       {}, "lon,lat [0 1 -]\n0: #1|#2\n1: #3|#4\n"},
      {"a single feature", InputFormat::kGeoJson,
       R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{}})",
       {}, "lon,lat [0 1 -]\n0: #1|#2\n"},
      {"a single point", InputFormat::kGeoJson, R"( {"coordinates":[1.5,2],"type":"Point"} )",
       {}, "lon,lat [0 1 -]\n0: #1.5|#2\n"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

TEST(GeoJsonLayerTest, RefusesWhatIsNoCollectionOfPoints) {
  const std::string head = R"({"type":"FeatureCollection","features":[)";
  const std::string point =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{}})";
  // For kNotPointFeature, detail names the type found, with "null" for a null geometry and a
  // missing one alike; for kNotGeoJson it is the path of the member at fault. count is the
  // feature's position: after two points the line string is 2, and in a sequence the second
  // document is 1. The first line string has its coordinates before its type, so the nested
  // coordinates must not be refused before the type is known.
  const FailCase cases[] = {
      {"a line string", InputFormat::kGeoJson,
       head + point + "," + point +
           R"(,{"type":"Feature","geometry":{"coordinates":[[1,2],[3,4]],"type":"LineString"}}]})",
       {}, ErrorCode::kNotPointFeature, 0, "LineString", 2,
       "无法读取文件“t.csv”：要素features[2]的几何类型是LineString，不是Point。"},
      {"a null geometry", InputFormat::kGeoJson,
       head + R"({"type":"Feature","geometry":null,"properties":{}}]})", {},
       ErrorCode::kNotPointFeature, 0, "null", 0},
      {"no geometry", InputFormat::kGeoJson, head + point + R"(,{"properties":{}}]})", {},
       ErrorCode::kNotPointFeature, 0, "null", 1},
      {"a point without two numbers", InputFormat::kGeoJson,
       head + R"({"geometry":{"type":"Point","coordinates":[1]}}]})", {},
       ErrorCode::kNotGeoJson, 0, "features[0].geometry.coordinates"},
      {"a document without a type", InputFormat::kGeoJson, R"({"features":[]})", {},
       ErrorCode::kNotGeoJson, 0, "type"},
      {"a sequence of a line string after a point", InputFormat::kGeoJson,
       point + "\n" + R"({"type":"LineString","coordinates":[[1,2],[3,4]]})", {},
       ErrorCode::kNotPointFeature, 0, "LineString", 1},
      {"a collection inside a sequence", InputFormat::kGeoJson,
       point + "\n" + head + "]}", {}, ErrorCode::kNotPointFeature, 0, "FeatureCollection", 1},
      {"an array", InputFormat::kGeoJson, "[1,2]", {}, ErrorCode::kNotGeoJson, 0, ""},
      {"no features", InputFormat::kGeoJson, R"({"type":"FeatureCollection"})", {},
       ErrorCode::kNotGeoJson, 0, "features"},
      {"a chosen name that no feature has", InputFormat::kGeoJson, head + point + "]}",
       {"", "", "label"}, ErrorCode::kNoColumn, 0, "label"},
  };
  for (const FailCase& c : cases) ExpectFails(c);
}

// A header or a collection's properties of more columns than a layer may have are refused
// before their rows are made, each as wide as the columns; as many as the limit are read.
TEST(LayerTest, RefusesMoreColumnsThanItsLimit) {
  // The number asked for includes lon and lat, so the loop starts at 2: header(4) is
  // "lon,lat,c2,c3".
  const auto header = [](std::size_t columns) {
    std::string text = "lon,lat";
    for (std::size_t c = 2; c < columns; ++c) text += ",c" + std::to_string(c);
    return text + "\n";
  };
  // Features with properties of their own, as many as `keys` tells for each: lon, lat and one
  // column more for each property.
  const auto collection = [](std::vector<std::size_t> keys) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    // Runs on over all the features, so no property name occurs twice and each property adds a
    // column.
    std::size_t key = 0;
    for (std::size_t f = 0; f < keys.size(); ++f) {
      text += (f > 0 ? "," : "") + std::string(R"({"type":"Feature","geometry":{"type":"Point",)") +
              R"("coordinates":[1,2]},"properties":{)";
      for (std::size_t k = 0; k < keys[f]; ++k) {
        text += (k > 0 ? ",\"k" : "\"k") + std::to_string(key++) + "\":1";
      }
      text += "}}";
    }
    return text + "]}";
  };
  const FailCase cases[] = {
      {"a header", InputFormat::kCsv, "\n" + header(kMaxLayerColumns + 1) + "1,2\n", {},
       ErrorCode::kTooManyColumns, 2, "", kMaxLayerColumns + 1,
       "无法读取文件“t.csv”：第2行的表头有4097列，超过了最多的4096列。"},
      {"a header of a million columns", InputFormat::kTsv, std::string(999999, '\t') + "\n",
       {}, ErrorCode::kTooManyColumns, 1, "", 1000000},
      {"a property name of each feature's own", InputFormat::kGeoJson,
       collection({4000, 0, 94, 1}), {}, ErrorCode::kTooManyColumns, 0, "features[3]",
       kMaxLayerColumns + 1,
       "无法读取文件“t.csv”：要素features[3]的属性使列数（lon、lat和所有不同的属性名）"
       "超过了最多的4096列。"},
  };
  for (const FailCase& c : cases) ExpectFails(c);
  // The same shapes without the one column too many: 2 + 4000 + 0 + 94 is 4096. The header stands
  // alone, which still makes a layer with columns, though without rows.
  for (const auto& [format, text] : {std::pair{InputFormat::kCsv, header(kMaxLayerColumns)},
                                     std::pair{InputFormat::kGeoJson,
                                               collection({4000, 0, 94})}}) {
    const Result<Layer> layer = ParseLayer(text, "t", format, {}, NoProgress());
    ASSERT_TRUE(layer.ok()) << LayerWarning(layer.error());
    EXPECT_EQ(layer->columns().size(), kMaxLayerColumns);
  }
}

// Rows that lack columns take no memory for them: a wide header over short rows, and features
// each with a property of its own, are held in a few times their text, not in the rows times
// the columns; what each row lacks reads as empty (null in GeoJSON) all the same.
TEST(LayerTest, HoldsRowsThatLackColumnsInProportionToTheirText) {
  std::string table = "lon,lat";
  for (int c = 2; c < 4000; ++c) table += ",c" + std::to_string(c);
  table += "\n";
  // Rows alternate between three fields and two, so row 0 has a value in column 2 and row 1 has
  // none.
  for (int r = 0; r < 5000; ++r) table += r % 2 ? "1,2\n" : "1,2,x\n";
  std::string collection = R"({"type":"FeatureCollection","features":[)";
  // 3000 features with one property each, k0 to k2999, make 3002 columns, of which each feature
  // fills three.
  for (int f = 0; f < 3000; ++f) {
    collection += (f > 0 ? "," : "") +
                  std::string(R"({"type":"Feature","geometry":{"type":"Point",)") +
                  R"("coordinates":[1,2]},"properties":{"k)" + std::to_string(f) + R"(":1}})";
  }
  collection += "]}";
  for (const auto& [format, text, last] :
       {std::tuple{InputFormat::kCsv, table, FieldView{"", FieldKind::kText}},
        std::tuple{InputFormat::kGeoJson, collection, FieldView{"", FieldKind::kNull}}}) {
    // Taken when the text is already built and nothing of the layer exists; the second reading
    // comes while the layer is alive, so the difference is what the layer keeps.
    const std::int64_t before = testing::HeapInUseBytes();
    const Result<Layer> layer = ParseLayer(text, "t", format, {}, NoProgress());
    const std::int64_t held = testing::HeapInUseBytes() - before;
    ASSERT_TRUE(layer.ok()) << LayerWarning(layer.error());
    // The table's text is about 48 KB, so its limit is about 2.3 MB. Its 5000 rows times 4000
    // columns are 20 million fields, which would pass that at a single byte each.
    EXPECT_LT(held, static_cast<std::int64_t>(48 * text.size())) << text.size() << " bytes of text";
    const std::size_t width = layer->columns().size();
    EXPECT_EQ(layer->field(0, 2).text, format == InputFormat::kCsv ? "x" : "1");
    EXPECT_EQ(layer->field(1, 2).kind, last.kind);
    // The table's last row is one of the short ones, so its last column is empty. In the
    // collection the last feature is the one that brought the last column, k2999, and it lacks the
    // column before it.
    EXPECT_EQ(layer->field(layer->size() - 1, width - 1).text,
              format == InputFormat::kCsv ? "" : "1");
    EXPECT_EQ(layer->field(layer->size() - 1, width - 2).kind, last.kind);
  }
}

// Arrays and objects nested deeper than the limit are refused wherever they stand, however
// deep, without the walk that checks them running out of stack; as deep as the limit is read.
TEST(GeoJsonLayerTest, RefusesNestingBeyondItsLimit) {
  // Balanced brackets: nested(2) is "[[]]", which adds two levels below the place where it stands.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string head = R"({"type":"FeatureCollection","features":[)";
  const auto feature = [](const std::string& properties) {
    return R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":)" +
           properties + "}";
  };
  const std::string warning = "无法读取文件“t.csv”：它的JSON数组和对象嵌套超过256层。";
  // The document is level 1, its members 2, a feature's properties 4 and their values 5.
  const FailCase cases[] = {
      {"an unknown member", InputFormat::kGeoJson,
       R"({"type":"FeatureCollection","x":)" + nested(256) + R"(,"features":[]})", {},
       ErrorCode::kTooDeep, 0, "", 0, warning},
      {"the tester's 200,000", InputFormat::kGeoJson,
       R"({"type":"FeatureCollection","x":)" + nested(200000) + R"(,"features":[]})", {},
       ErrorCode::kTooDeep, 0, "", 0, warning},
      {"a property's value", InputFormat::kGeoJson,
       head + feature(R"({"a":)" + nested(253) + "}") + "]}", {}, ErrorCode::kTooDeep},
      {"objects in a property", InputFormat::kGeoJson,
       head + feature(R"({"a":{"b":{"c":)" + nested(251) + "}}}") + "]}", {},
       ErrorCode::kTooDeep},
      {"the coordinates", InputFormat::kGeoJson,
       head + R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2,)" +
           nested(252) + "]}}]}",
       {}, ErrorCode::kTooDeep},
  };
  // Except for the 200,000, each case passes the limit by one. A member of the document starts at
  // level 2, so 256 arrays reach 257; a property's value starts at 5, and 253 reach 257; inside
  // two more objects the arrays start at 7 and 251 do; inside the coordinates they start at 6 and
  // 252 do.
  for (const FailCase& c : cases) ExpectFails(c);
  // 252 arrays from level 5 end at 256, the limit itself. The value comes back as its own JSON
  // text.
  ExpectReads({"as deep as the limit", InputFormat::kGeoJson,
               head + feature(R"({"a":)" + nested(252) + "}") + "]}", {},
               "lon,lat,a [0 1 -]\n0: #1|#2|@" + nested(252) + "\n"});
}

// Whatever part of the text is broken, the parser's own words say so.
TEST(GeoJsonLayerTest, RefusesTextThatIsNoJson) {
  // Neighbouring literals without a comma between them form one text. An empty text is refused
  // here, whereas an empty table gives a layer without columns. A fault inside a member that makes
  // no column, such as crs, counts as much as one in a feature.
  const std::string texts[] = {
      "",
      R"({"type":"FeatureCollection","features":[})",
      R"({"type":"FeatureCollection","crs":{"a":tru},"features":[]})",
      R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point",)"
      R"("coordinates":[1,2]},"properties":{"o":{"a":[1,,2]}}}]})",
      R"({"type":"FeatureCollection","features":[{"geometry":{"type":"Point",)"
      R"("coordinates":[1,2]},"properties":{"n":01}}]})",
      R"({"type":"FeatureCollection","features":[]} x)",
      // What follows a whole collection: a second one, a stray end, a further feature.
      R"({"type":"FeatureCollection","features":[]})" "\n" R"({"type":"FeatureCollection"})",
      R"({"type":"FeatureCollection","features":[]}]})",
      R"({"type":"FeatureCollection","features":[]},{"type":"Feature"})",
      // A text sequence that breaks off, or holds what is no JSON.
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}})" "\n{\"type\":",
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}})" "\nnope\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Result<Layer> layer =
        ParseLayer(text, "t.json", InputFormat::kGeoJson, {}, NoProgress());
    ASSERT_FALSE(layer.ok()) << Dump(*layer);
    EXPECT_EQ(layer.error().code(), ErrorCode::kBadJson);
    // The wording is the parser's, so the test asks only that there is some.
    EXPECT_FALSE(layer.error().detail().empty());
  }
}

// The point list's rules are loose: no line of this text is refused, and a coordinate without a
// number becomes 0. "1 2.5" is read as 12.5, blanks inside it being passed over, and a fourth
// field is dropped. A lone CR ends a line, so "5" is a record of its own; having no comma, it
// gives 0, 0.
TEST(LinesLayerTest, ReadsEveryLineAsTheWindowDoes) {
  const ReadCase c{
      "lines", InputFormat::kLines,
      "lon,lat,name\r\n# comment\r\n\r\n121.50,31.25,上海\r\n1 2.5,-3,b,c\n\xC9\xCF\xBA\xA3\n"
      "7,x8,n\r5",
      {},
      "lon,lat,name [0 1 2]\n1: #0|#0|name\n2: #0|#0|\n3: #0|#0|\n4: #121.5|#31.25|上海\n"
      "5: #12.5|#-3|b\n6: #0|#0|\n7: #7|#0|n\n8: #0|#0|\n",
      {{0, 0}, {0, 0}, {0, 0}, {121.5, 31.25}, {12.5, -3}, {0, 0}, {7, 0}, {0, 0}}};
  ExpectReads(c);
  for (const LayerOptions& plan : kPlans) {
    const Result<Layer> layer = ParseLayer(c.text, "t", c.format, {}, NoProgress(), plan);
    ASSERT_TRUE(layer.ok());
    // The header, the comment, the blank line, the name without a comma, "x8" and "5".
    EXPECT_EQ(layer->no_number_lines(), 6u) << PlanName(plan);
    EXPECT_EQ(layer->first_no_number_line(), 1u) << PlanName(plan);
  }
}

TEST(LinesLayerTest, RefusesALineLongerThanAnyRecords) {
  // The third line is one byte over the limit; the text parsed after this has exactly the limit
  // and no line end, and makes one record.
  ExpectFails({"a long line", InputFormat::kLines,
               "1,2\r\n3,4\r\n" + std::string(kMaxPointLineBytes + 1, '5') + "\n6,7\n", {},
               ErrorCode::kLineTooLong, 3, "", 0, "无法读取文件“t.csv”：第3行太长，不是点的记录。"});
  const Result<Layer> longest = ParseLayer(std::string(kMaxPointLineBytes, '5'), "t",
                                           InputFormat::kLines, {}, NoProgress());
  ASSERT_TRUE(longest.ok());
  EXPECT_EQ(longest->size(), 1u);
}

// An Env that counts the bytes that its reads have brought.
class CountingEnv final : public testing::FaultEnv {
 public:
  // Passes the read on to FaultEnv first and then adds got, not count, since a read may bring less
  // than was asked for.
  Error Read(int fd, char* out, std::size_t count, std::uint64_t offset,
             std::size_t& got) override {
    const Error error = FaultEnv::Read(fd, out, count, offset, got);
    bytes += got;
    return error;
  }
  // Atomic because the reading threads of one ReadLayer call share the Env.
  std::atomic<std::uint64_t> bytes{0};
};

// A point list with a line far too long is refused having read a few of a line's limit a
// thread past its start, not the whole file, and the same line is named as when it is read
// whole; in 8-bit text read on one thread or many, and in UTF-16, which is read in order.
TEST(ReadLayerTest, StopsReadingAtALineTooLong) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The limits in the table below are multiples of kMiB that stand for multiples of a line's
  // limit; if that limit changes, this stops the build until they are set anew.
  static_assert(kMaxPointLineBytes == kMiB);
  const testing::TempDir dir;
  // 64 MiB with no line end after two records; a hole, so that it costs no disk, after a first
  // block of text, which tells a text from a binary file.
  const auto make = [&dir](const std::string& name, const std::string& head) {
    // The text has to be written first: truncate then lengthens the file, and the added part reads
    // as NUL bytes, which hold no line end.
    dir.Write(name, head);
    const std::string path = dir.str() + "/" + name;
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(64 * kMiB)), 0);
    return path;
  };
  // Without a line end, so the third line begins with it and runs on into the hole. It also fills
  // the block that is checked for NUL bytes; if the hole began sooner, the file would be refused
  // as binary and not for its line.
  const std::string block(kBinaryCheckBytes, 'x');
  const std::string bytes = make("hole.txt", "1,2,a\r\n3,4,b\n" + block);
  const std::string utf16 =
      make("utf16.txt", testing::Utf16File(testing::FromUtf8("1,2,a\n3,4,b\n" + block), false));
  // One thread may read less than 3 MiB and four less than 12, three for each; the UTF-16 text
  // gets 9 on one thread. All are far below the 64 MiB of the file, so a reader that goes on to
  // the end fails here.
  for (const auto& [path, threads, most] :
       {std::tuple{bytes, 1u, 3 * kMiB}, std::tuple{bytes, 4u, 12 * kMiB},
        std::tuple{utf16, 1u, 9 * kMiB}}) {
    SCOPED_TRACE(path + ", " + std::to_string(threads) + " threads");
    CountingEnv env;
    const Result<Layer> layer =
        ReadLayer(path, "t.txt", InputFormat::kLines, {}, NoProgress(), env, {threads});
    ASSERT_FALSE(layer.ok());
    EXPECT_EQ(LayerWarning(layer.error()), "无法读取文件“t.txt”：第3行太长，不是点的记录。");
    EXPECT_LT(env.bytes.load(), most);
  }
}

// A number at the start of a field is enough: "4x" counts as one, and so do ".5" and "+3". As
// lines count from 1, a first line of 0 means that there is none.
TEST(LinesLayerTest, CountsNoLineWhenEveryLineHoldsNumbers) {
  const Result<Layer> layer =
      ParseLayer("1,2,a\n.5,-1e3\n+3,4x\n", "t", InputFormat::kLines, {}, NoProgress());
  ASSERT_TRUE(layer.ok());
  EXPECT_EQ(layer->no_number_lines(), 0u);
  EXPECT_EQ(layer->first_no_number_line(), 0u);
}

// The files themselves: the name shown in errors, a GBK name decoded, a UTF-16 file, and
// what cannot be read at all.
TEST(ReadLayerTest, ReadsFilesAndNamesThemInErrors) {
  // ReadLayer takes the path to open and, apart from it, the name to show; the messages expected
  // below hold the short name without the directory.
  testing::TempDir dir;
  dir.Write("gbk.txt", "1,2,\xC9\xCF\xBA\xA3\r\n");
  dir.Write("utf16.txt", testing::Utf16File(testing::FromUtf8("1,2,上海\r\n3,4,b"), false));
  dir.Write("bad.csv", "lon,lat\n1,2\n3,y\n");
  for (const auto& [file, format, layer] :
       {std::tuple{"gbk.txt", InputFormat::kLines, "lon,lat,name [0 1 2]\n1: #1|#2|上海\n"},
        std::tuple{"utf16.txt", InputFormat::kLines,
                   "lon,lat,name [0 1 2]\n1: #1|#2|上海\n2: #3|#4|b\n"}}) {
    const Result<Layer> read =
        ReadLayer(dir.str() + "/" + file, file, format, {}, NoProgress(), DefaultEnv());
    ASSERT_TRUE(read.ok()) << LayerWarning(read.error());
    EXPECT_EQ(Dump(*read), layer) << file;
  }
  const Result<Layer> bad = ReadLayer(dir.str() + "/bad.csv", "bad.csv", InputFormat::kCsv, {},
                                      NoProgress(), DefaultEnv());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(LayerWarning(bad.error()), "无法读取文件“bad.csv”：第3行“lat”列不是数。");
  const Result<Layer> missing = ReadLayer(dir.str() + "/none.csv", "none.csv", InputFormat::kCsv,
                                          {}, NoProgress(), DefaultEnv());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), ErrorCode::kCannotOpen);
  // strerror gives the system's own words, so the test does not fix a text that the C library may
  // word otherwise.
  EXPECT_EQ(LayerWarning(missing.error()),
            "无法打开文件“none.csv”：" + std::string(std::strerror(ENOENT)));
  // On Linux a directory can be opened for reading and fails at read(), yet the error expected is
  // that of a file that cannot be opened.
  const Result<Layer> folder =
      ReadLayer(dir.str(), "dir", InputFormat::kGeoJson, {}, NoProgress(), DefaultEnv());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().code(), ErrorCode::kCannotOpen);
}

// Extensions are compared without regard to case, and a path with none of the known ones, such as
// "-" or a bare "csv", is a point list. A format's name is matched exactly: "CSV" and "json" give
// nullopt, though .CSV and .JSON are known as extensions.
TEST(InputFormatTest, ComesFromTheNameOrTheExtension) {
  EXPECT_EQ(InputFormatForPath("a.csv"), InputFormat::kCsv);
  EXPECT_EQ(InputFormatForPath("dir.x/A.CSV"), InputFormat::kCsv);
  EXPECT_EQ(InputFormatForPath("a.tsv"), InputFormat::kTsv);
  EXPECT_EQ(InputFormatForPath("a.Tab"), InputFormat::kTsv);
  EXPECT_EQ(InputFormatForPath("a.geojson"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatForPath("a.JSON"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatForPath("a.geojsonl"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatForPath("a.GeoJSONs"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatForPath("a.ndjson"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatForPath("temp.txt"), InputFormat::kLines);
  EXPECT_EQ(InputFormatForPath("csv"), InputFormat::kLines);
  EXPECT_EQ(InputFormatForPath("-"), InputFormat::kLines);
  EXPECT_EQ(InputFormatByName("lines"), InputFormat::kLines);
  EXPECT_EQ(InputFormatByName("csv"), InputFormat::kCsv);
  EXPECT_EQ(InputFormatByName("tsv"), InputFormat::kTsv);
  EXPECT_EQ(InputFormatByName("geojson"), InputFormat::kGeoJson);
  EXPECT_EQ(InputFormatByName("CSV"), std::nullopt);
  EXPECT_EQ(InputFormatByName("json"), std::nullopt);
}

}  // namespace
}  // namespace pointtool
