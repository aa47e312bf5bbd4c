// The writers' output read back by Python's own csv and json modules, so that the quoting and
// escaping are proven by a real reader rather than by our own.
#include "formats/row_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pointtool {
namespace {

// Runs `script` with python3, the file `data` written beside it as its argument; returns what
// it printed (and its errors), or nothing when there is no python3.
std::optional<std::string> RunPython(const std::string& script, const std::string& data) {
  // The shell exits non-zero when it cannot find python3, and the redirection keeps its complaint
  // out of the test log.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return std::nullopt;
  testing::TempDir dir;
  dir.Write("check.py", script);
  dir.Write("data", data);
  // Python's errors join its output, so a script that dies with a traceback returns text other
  // than "ok" and the caller's comparison shows it.
  const std::string command = "python3 " + dir.str() + "/check.py " + dir.str() + "/data 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0 at the end of the pipe, before pclose waits for the child.
  // Appending by length keeps a short last block exact and any NUL bytes in it.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The last name holds a comma, so the CSV header itself needs quoting. Each row of kRows gives its
// fields in this order.
const std::vector<std::string> kColumns = {"lon", "lat", "name", "n", "z", "j", "comma,col"};

// Rows with every kind of field and text that needs quoting or escaping.
const std::vector<std::vector<FieldView>> kRows = {
    {{"121.5", FieldKind::kNumber},
     {"31.25", FieldKind::kNumber},
     {"a \"quoted\", name", FieldKind::kText},
     {"1.50", FieldKind::kNumber},
     {"", FieldKind::kNull},
     {"{\"k\":[1,2]}", FieldKind::kJson},
     {"line\nbreak\r\nx", FieldKind::kText}},
    {{"+1", FieldKind::kNumber},
     {".5", FieldKind::kNumber},
     {"\x01\t\x1f\\\xff上海", FieldKind::kText},
     {"007", FieldKind::kText},
     {"1e999", FieldKind::kNumber},
     {"true", FieldKind::kJson},
     {"", FieldKind::kText}},
};

std::string Write(OutputFormat format, const std::vector<std::vector<FieldView>>& rows) {
  // 0 and 1 are the places of lon and lat in kColumns, which GeoJSON turns into a feature's
  // coordinates.
  RowWriter writer(format, kColumns, 0, 1);
  std::string out = "";
  writer.Begin(out);
  for (const auto& row : rows) writer.Row(row, out);
  writer.End(out);
  return out;
}

// Each script prints "ok" or the repr of what it parsed, so a mismatch shows Python's reading
// beside the raw data. GTEST_SKIP returns from this helper only: the calling test goes on to its
// next check, which skips in the same way.
void ExpectPythonSays(const std::string& script, const std::string& data) {
  const std::optional<std::string> said = RunPython(script, data);
  if (!said) GTEST_SKIP() << "no python3";
  EXPECT_EQ(*said, "ok\n") << data;
}

TEST(RowWriterTest, TablesReadBackWithPythonsCsvModule) {
  // The delimiter is Python source, not the character itself: for TSV the script receives a quoted
  // backslash and t, which Python reads as a tab.
  for (const auto& [format, delimiter] :
       {std::pair{OutputFormat::kCsv, "','"}, std::pair{OutputFormat::kTsv, "'\\t'"}}) {
    // newline='' keeps Python from translating the \r\n inside a quoted field, and strict=True
    // makes the reader raise on bad quoting. The byte 0xff is not UTF-8, so errors='replace' lets
    // it compare as U+FFFD. A null and an empty text both read back as ''.
    ExpectPythonSays(std::string(R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='replace') as f:
    rows = list(csv.reader(f, delimiter=)") + delimiter + R"(, strict=True))
expected = [
    ['lon', 'lat', 'name', 'n', 'z', 'j', 'comma,col'],
    ['121.5', '31.25', 'a "quoted", name', '1.50', '', '{"k":[1,2]}', 'line\nbreak\r\nx'],
    ['+1', '.5', '\x01\t\x1f\\\ufffd上海', '007', '1e999', 'true', ''],
]
print('ok' if rows == expected else repr(rows))
)",
                     Write(format, kRows));
  }
}

TEST(RowWriterTest, TablesEndRowsWithLf) {
  // With no rows the header still comes out. Only CSV has to quote "comma,col", as a comma is
  // plain text in TSV.
  EXPECT_EQ(Write(OutputFormat::kCsv, {}), "lon,lat,name,n,z,j,\"comma,col\"\n");
  EXPECT_EQ(Write(OutputFormat::kTsv, {}), "lon\tlat\tname\tn\tz\tj\tcomma,col\n");
}

// With a WKT column the tables lead with each row's point, which GDAL takes for its geometry;
// a point that is no number leaves it empty, and a table with a WKT column of its own (any
// case) keeps that one alone; the other formats have their points already.
TEST(RowWriterTest, TablesLeadWithTheirPointInWktWhenAsked) {
  // The last two rows have no point: one longitude is null, the other is text.
  const std::vector<std::vector<FieldView>> rows = {
      {{"121.5", FieldKind::kNumber}, {"31.25", FieldKind::kNumber}, {"a", FieldKind::kText}},
      {{"+1", FieldKind::kNumber}, {".5", FieldKind::kNumber}, {"b,c", FieldKind::kText}},
      {{"", FieldKind::kNull}, {"2", FieldKind::kNumber}, {"", FieldKind::kText}},
      {{"x", FieldKind::kText}, {"2", FieldKind::kNumber}, {"", FieldKind::kText}}};
  // The point is written from the parsed numbers while the columns keep their spelling: "+1" and
  // ".5" give POINT (1 0.5) before +1,.5. For the null longitude, ",,2," is an empty point, an
  // empty lon, 2 and an empty name.
  const struct {
    OutputFormat format;
    std::vector<std::string> columns;
    std::string out;
  } cases[] = {
      {OutputFormat::kCsv, {"lon", "lat", "name"},
       "WKT,lon,lat,name\nPOINT (121.5 31.25),121.5,31.25,a\nPOINT (1 0.5),+1,.5,\"b,c\"\n"
       ",,2,\n,x,2,\n"},
      {OutputFormat::kTsv, {"lon", "lat", "name"},
       "WKT\tlon\tlat\tname\nPOINT (121.5 31.25)\t121.5\t31.25\ta\n"
       "POINT (1 0.5)\t+1\t.5\tb,c\n\t\t2\t\n\tx\t2\t\n"},
      {OutputFormat::kCsv, {"lon", "lat", "Wkt"},
       "lon,lat,Wkt\n121.5,31.25,a\n+1,.5,\"b,c\"\n,2,\nx,2,\n"},
      {OutputFormat::kJsonl, {"lon", "lat", "name"},
       "{\"lon\":121.5,\"lat\":31.25,\"name\":\"a\"}\n{\"lon\":1,\"lat\":0.5,\"name\":\"b,c\"}\n"
       "{\"lon\":null,\"lat\":2,\"name\":\"\"}\n{\"lon\":\"x\",\"lat\":2,\"name\":\"\"}\n"},
  };
  for (const auto& c : cases) {
    RowWriter writer(c.format, c.columns, 0, 1);
    // Comes before Begin, which writes the header that the new column leads.
    writer.AddWktColumn();
    std::string out;
    writer.Begin(out);
    for (const auto& row : rows) writer.Row(row, out);
    writer.End(out);
    EXPECT_EQ(out, c.out) << c.columns[2];
  }
}

TEST(RowWriterTest, JsonLinesReadBackWithPythonsJsonModule) {
  // A raw line break inside a string would split its record and fail json.loads; [:-1] drops the
  // empty piece after the last newline. Comparing lists of items checks the key order too, which
  // comparing dicts would ignore. Here the file is decoded strictly, so the writer itself must
  // have turned 0xff into U+FFFD. 1e999 is beyond a double and is expected as null, while the text
  // 007 stays a string.
  ExpectPythonSays(R"(import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    text = f.read()
rows = [json.loads(line) for line in text.split('\n')[:-1]]
expected = [
    {'lon': 121.5, 'lat': 31.25, 'name': 'a "quoted", name', 'n': 1.5, 'z': None,
     'j': {'k': [1, 2]}, 'comma,col': 'line\nbreak\r\nx'},
    {'lon': 1, 'lat': 0.5, 'name': '\x01\t\x1f\\\ufffd上海', 'n': '007', 'z': None, 'j': True,
     'comma,col': ''},
]
same = [list(r.items()) for r in rows] == [list(r.items()) for r in expected]
numbers = all(type(r[k]) in (int, float) for r in rows for k in ('lon', 'lat'))
print('ok' if same and numbers and text.endswith('}\n') else repr(rows))
)",
                   Write(OutputFormat::kJsonl, kRows));
}

TEST(RowWriterTest, GeoJsonReadsBackAsACollectionOfPoints) {
  std::vector<std::vector<FieldView>> rows = kRows;
  rows.push_back(kRows[0]);
  // One missing coordinate is enough to lose the geometry, but the feature and its properties
  // stay.
  rows.back()[0] = {"", FieldKind::kNull};  // no point: a null geometry
  ExpectPythonSays(R"(import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
props = [
    {'name': 'a "quoted", name', 'n': 1.5, 'z': None, 'j': {'k': [1, 2]},
     'comma,col': 'line\nbreak\r\nx'},
    {'name': '\x01\t\x1f\\\ufffd上海', 'n': '007', 'z': None, 'j': True, 'comma,col': ''},
]
expected = {'type': 'FeatureCollection', 'features': [
    {'type': 'Feature', 'geometry': {'type': 'Point', 'coordinates': [121.5, 31.25]},
     'properties': props[0]},
    {'type': 'Feature', 'geometry': {'type': 'Point', 'coordinates': [1, 0.5]},
     'properties': props[1]},
    {'type': 'Feature', 'geometry': None, 'properties': props[0]},
]}
print('ok' if doc == expected else repr(doc))
)",
                   Write(OutputFormat::kGeoJson, rows));
  // Without rows, Begin and End alone must still make a complete document with an empty features
  // list.
  ExpectPythonSays(R"(import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print('ok' if doc == {'type': 'FeatureCollection', 'features': []} else repr(doc))
)",
                   Write(OutputFormat::kGeoJson, {}));
}

// Rows written in blocks by copies of the writer, put together in order, are the rows written
// by one writer.
TEST(RowWriterTest, BlocksOfRowsJoinIntoTheSameOutput) {
  const std::vector<std::vector<FieldView>> rows = {kRows[0], kRows[1], kRows[0]};
  for (const OutputFormat format :
       {OutputFormat::kCsv, OutputFormat::kTsv, OutputFormat::kJsonl, OutputFormat::kGeoJson}) {
    RowWriter writer(format, kColumns, 0, 1);
    std::string out, later;
    writer.Begin(out);
    // Both copies are taken after Begin and before any row. AfterRows() gives a writer that
    // carries on as if rows came before it, which matters in GeoJSON, where a comma must stand
    // between the features of two blocks.
    RowWriter first = writer, rest = writer.AfterRows();
    first.Row(rows[0], out);
    rest.Row(rows[1], later);
    rest.Row(rows[2], later);
    out += later;
    // End comes from the copy that wrote the last rows, once its block has been joined to the
    // output.
    rest.End(out);
    EXPECT_EQ(out, Write(format, rows)) << static_cast<int>(format);
  }
}

TEST(RowWriterTest, FormatsHaveTheirNames) {
  EXPECT_EQ(OutputFormatByName("text"), OutputFormat::kText);
  EXPECT_EQ(OutputFormatByName("csv"), OutputFormat::kCsv);
  EXPECT_EQ(OutputFormatByName("tsv"), OutputFormat::kTsv);
  EXPECT_EQ(OutputFormatByName("jsonl"), OutputFormat::kJsonl);
  EXPECT_EQ(OutputFormatByName("geojson"), OutputFormat::kGeoJson);
  // A name outside the list gives no format, even one as close as "json".
  EXPECT_EQ(OutputFormatByName("json"), std::nullopt);
}

}  // namespace
}  // namespace pointtool
