// Every command against the window's own action on the in-memory window: the same texts and
// files for the same inputs, the window's warnings on standard error, and the exit statuses.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "clicks/calc_foot.h"
#include "clicks/gen_known_point.h"
#include "clicks/gen_random_points.h"
#include "clicks/gen_segment.h"
#include "form/controls.h"
#include "clicks/query_nearest.h"
#include "random/rand01.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::CliRun;
using testing::MemoryForm;
using testing::RunCli;
using testing::TempDir;

constexpr std::string_view kPlaces =
    "121.45806,31.22222,上海\r\n121.8601,30.93127,书院\r\n121.72804,31.97962,东元\r\n"
    "120.92014,31.92298,永兴\r\n";

// A usage error: one line that names the program, then the pointer to the help.
void ExpectUsage(const CliRun& run) {
  // The numbers the helper insists on: status 2 for a usage error, where a failed action gives 1,
  // and nothing on standard output, so a script that pipes the result never mistakes the complaint
  // for data.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("pointtool: ")) << run.err;
  // The ASSERT below leaves just this helper, not the calling test. It must stop here, because
  // with end at npos the sum end + 1 wraps to 0 and the hint would become the whole text.
  const std::size_t end = run.err.find('\n');
  ASSERT_NE(end, std::string::npos) << run.err;
  const std::string hint = run.err.substr(end + 1);
  // The first newline of the hint has to be its last character, so standard error holds exactly
  // two lines. A message that carried an argument's raw newline through would fail here.
  EXPECT_TRUE(hint.starts_with("Try 'pointtool ") && hint.ends_with(" --help'.\n") &&
              hint.find('\n') == hint.size() - 1)
      << run.err;
}

// A failed action's warning on standard error: the window's, after the program's name.
std::string Warned(const std::string& warning) { return "pointtool: " + warning + "\n"; }

// --- nearest P [FILE]

// What Text2 shows after Command2 with `p` in Text1, temp.txt in `dir`; or the warning.
std::string WindowNearest(const std::string& dir, const std::string& p, bool* warned = nullptr) {
  // The reference answer comes from running the window's action on a form whose program directory
  // is dir. The action finds its records in that directory's temp.txt, so a caller has to write
  // that file first.
  MemoryForm form(dir);
  form.Type(TextBox::Text1, p);
  QueryNearest(form);
  // The returned text may be a result or a warning, and the two look alike to a caller that passes
  // no flag. Pass the pointer where a warning must not pass for an answer.
  if (warned != nullptr) *warned = !form.Messages().empty();
  return form.Messages().empty() ? form.Text(TextBox::Text2) : form.Messages().front();
}

// The last two members matter only when status is 0. Failure cases leave them out, and they are
// then empty strings that the test doesn't look at.
struct NearestCase {
  const char* what;
  std::string temp;               // temp.txt in the program directory, if not empty
  std::vector<std::string> args;  // after "nearest"; "{d}" stands for the program directory
  std::string input;              // standard input
  int status;
  std::string err;  // the window's warning, "{d}" for the program directory; on success empty
  std::string p;     // on success: the text of Text1 for the window's click ...
  std::string reads;  // ... with this in temp.txt
};

class NearestCommandTest : public ::testing::TestWithParam<NearestCase> {};

// The command runs in one directory and the window in another. That lets a named file or standard
// input be checked against a window that knows nothing but temp.txt: the window's temp.txt gets
// the same bytes that the command reads from elsewhere.
TEST_P(NearestCommandTest, PrintsWhatText2ShowsOrTheWindowsWarning) {
  const NearestCase& c = GetParam();
  const TempDir dir;
  // An empty temp means no file at all, which is how the case of the missing temp.txt comes about.
  // An existing but empty temp.txt can't be expressed with this field.
  if (!c.temp.empty()) dir.Write("temp.txt", c.temp);
  // Must hold the same bytes as kOther below, since the named-file case hands kOther to the window
  // as what the command read. It is written for all cases, so a command that wrongly picked it up
  // would show a place that temp.txt lacks.
  dir.Write("other.txt", "121.5,31.5,别处\r\n");
  // Replaces the first "{d}" alone, 3 being its length; text without it comes back unchanged. The
  // directory's name is known only at run time, so the case table can't hold it.
  auto fill = [&](std::string text) {
    if (const auto at = text.find("{d}"); at != std::string::npos) text.replace(at, 3, dir.str());
    return text;
  };
  std::vector<std::string> args{"nearest"};
  for (const std::string& arg : c.args) args.push_back(fill(arg));
  const CliRun run = RunCli(args, dir.str(), c.input);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.err.empty() ? "" : Warned(fill(c.err)));
  if (c.status == 0) {
    // A second directory keeps the window from seeing the command's files, above all a temp.txt
    // that differs from what the command was told to read.
    const TempDir window_dir;
    window_dir.Write("temp.txt", c.reads);
    // WindowNearest sets the flag during the comparison, so the check on it has to come after. It
    // rules out that both sides agree merely because the window failed and its warning was
    // compared as a result.
    bool warned = false;
    EXPECT_EQ(run.out, WindowNearest(window_dir.str(), c.p, &warned) + "\n");
    EXPECT_FALSE(warned);
  } else {
    // A failed query prints nothing, so its output can't be taken for an empty or partial answer.
    EXPECT_EQ(run.out, "");
  }
}

// A std::string and not a view, because a case below joins it with a further record. It has to
// stay equal to what the test writes into other.txt.
const std::string kOther = "121.5,31.5,别处\r\n";

// The argument and the window's text differ where the command is meant to read more than one
// spelling: " 1215e-1 ,\t+31.3 " is 1215 × 0.1 = 121.5 and 31.3, and the window gets "121.5,31.3".
// "-121,-31" starts with a dash and is still P, not an option, with or without "--" before it. The
// piped text mixes CRLF and a bare LF on purpose, so both line ends are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestCommandTest,
    ::testing::Values(
        NearestCase{"temp txt", std::string(kPlaces), {"121.5,31.3"}, "", 0, "", "121.5,31.3",
                    std::string(kPlaces)},
        NearestCase{"blanks and an exponent", std::string(kPlaces), {" 1215e-1 ,\t+31.3 "}, "",
                    0, "", "121.5,31.3", std::string(kPlaces)},
        NearestCase{"negative p", std::string(kPlaces), {"-121,-31"}, "", 0, "", "-121,-31",
                    std::string(kPlaces)},
        NearestCase{"after a double dash", std::string(kPlaces), {"--", "-1,2"}, "", 0, "",
                    "-1,2", std::string(kPlaces)},
        NearestCase{"named file", std::string(kPlaces), {"121.1,31.1", "{d}/other.txt"}, "", 0,
                    "", "121.1,31.1", kOther},
        NearestCase{"standard input", "", {"121.1,31.1", "-"}, kOther + "1,1,远\n", 0, "",
                    "121.1,31.1", kOther + "1,1,远\n"},
        NearestCase{"temp txt missing", "", {"1,1"}, "", 1,
                    "无法打开文件“{d}/temp.txt”：No such file or directory"},
        NearestCase{"named file missing", "", {"1,1", "{d}/nothing.txt"}, "", 1,
                    "无法打开文件“{d}/nothing.txt”：No such file or directory"},
        NearestCase{"named file a directory", "", {"1,1", "{d}"}, "", 1,
                    "无法打开文件“{d}”：Is a directory"},
        NearestCase{"standard input empty", "", {"1,1", "-"}, "", 1,
                    "文件“标准输入”中没有任何点，无法查询最近点。"}),
    testing::NameByWhat());

// A record a denormal's breadth from P: its distance underflows to 0, and at distance 0 no
// direction is shown, in the window's line, the join's lines and its column alike.
TEST(NearestCommandTest, ShowsNoDirectionAtDistanceZero) {
  // The record lies 1e-200 from P. Its square would be 1e-400, below the least double, so it
  // becomes 0 and the distance with it, although the coordinates differ and a direction could
  // still be worked out from them.
  const TempDir dir;
  dir.Write("near.txt", "1e-200,0,近\r\n");
  dir.Write("q.txt", "0,0\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The text ends in a comma after "Dis=0", with the place for the direction left empty rather
  // than dropped, so the number of fields stays the same.
  const std::string line = "近,X=1E-200,y=0,Dis=0,\n";
  // A batch line starts with the query's name and a comma; "0,0" in q.txt has no third field,
  // hence the bare comma in front. In the table the row closes with two commas: bearing_deg and
  // direction are both empty, and the row still has the header's nine columns.
  for (const Case& c : std::vector<Case>{
           {{"nearest", "0,0", "{d}/near.txt"}, line},
           {{"nearest", "-k", "2", "0,0", "{d}/near.txt"}, line},
           {{"nearest", "--batch", "{d}/q.txt", "{d}/near.txt"}, "," + line},
           {{"nearest", "--batch", "-k", "2", "{d}/q.txt", "{d}/near.txt"}, "," + line},
           {{"nearest", "-f", "csv", "0,0", "{d}/near.txt"},
            "lon,lat,rank,nearest_name,nearest_lon,nearest_lat,distance_m,bearing_deg,"
            "direction\n0,0,1,近,1E-200,0,0,,\n"}}) {
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      // The loop variable is a copy, so the replacement leaves the case itself alone. The
      // placeholder is looked for at the start of an argument, which is where the cases put it.
      if (arg.starts_with("{d}")) arg.replace(0, 3, dir.str());
      args.push_back(arg);
    }
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun run = RunCli(args, dir.str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// The shapes of files that GIS users hold, each read to the same answer as the same two points
// in a point list, or refused naming the file: none is read as records at 0,0.
TEST(NearestCommandTest, ReadsTheFilesOfGisUsersOrRefusesThemByName) {
  // The same two points, A and B, are written in many formats and the query is always 121,31,
  // nearest to A. Each readable file must therefore give the bytes that plain.txt gives, and the
  // table below needs no expected output of its own.
  const TempDir dir;
  dir.Write("plain.txt", "121.5,31.2,A\r\n100,20,B\r\n");
  dir.Write("tabs.txt", "lon\tlat\tname\n121.5\t31.2\tA\n100\t20\tB\n");
  // The length is given because the literal contains NUL bytes; built from the pointer alone, the
  // string would stop at the first and the file would lose what it is refused for. It counts 13
  // for the first line, 4 for \x89PNG, 2 NULs and a newline: 20. Change the text and the count has
  // to follow.
  dir.Write("binary.txt", std::string("121.5,31.2,A\n\x89PNG\0\0\n", 20));
  const std::string a =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[121.5,31.2]},)"
      R"("properties":{"name":"A"}})";
  const std::string b =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[100,20]},)"
      R"("properties":{"name":"B"}})";
  // A feature with null geometry is valid GeoJSON but has no point. Placed between A and B it is
  // the second feature, which the messages call features[1], counting from 0.
  const std::string no_point = R"({"type":"Feature","geometry":null,"properties":{}})";
  dir.Write("lines.geojsonl", a + "\n" + b + "\n");
  // Here a record separator, byte 0x1E, stands before each feature, as in a GeoJSON text sequence,
  // while lines.geojsonl has newlines alone.
  dir.Write("rs.geojsons", "\x1e" + a + "\n\x1e" + b + "\n");
  dir.Write("gaps.ndjson", a + "\n" + no_point + "\n" + b + "\n");
  // Semicolons separate the fields because the comma is the decimal sign: "121,5" is 121.5. Split
  // at commas, the first row would give wrong fields. The second row has no decimal sign at all
  // and must be read alike.
  dir.Write("europe.csv", "name;lon;lat\nA;121,5;31,2\nB;100;20\n");
  dir.Write("wkt.csv", "WKT,name\n\"POINT (121.5 31.2)\",A\n\"POINT (100 20)\",B\n");
  // The column is called "shape", which isn't among the names that are looked for, and the fields
  // are split by "|". It can be read when --geometry and --separator say so; the case passes
  // "Shape", so the name is matched without regard to case.
  dir.Write("shape.csv", "id|shape|name\n1|POINT (121.5 31.2)|A\n2|POINT (100 20)|B\n");
  // The third line of the file has a name but neither coordinate. It must be refused, or skipped
  // and told of, and not taken as a point at 0,0.
  dir.Write("empty.csv", "lon,lat,name\n121.5,31.2,A\n,,C\n100,20,B\n");
  dir.Write("north.csv", "lon,lat,name\n121.5,31.2,A\n100,95,B\n");
  // The ASSERT matters here: if the reference run failed, its output would be empty and the
  // comparisons below would mean nothing.
  const CliRun plain = RunCli({"nearest", "121,31", dir.str() + "/plain.txt"}, dir.str());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const CliRun geodesic = RunCli({"nearest", "--metric", "geodesic", "121,31",
                                  dir.str() + "/plain.txt"}, dir.str());
  ASSERT_EQ(geodesic.status, 0) << geodesic.err;
  struct Case {
    std::vector<std::string> options;
    std::string file;
    int status = 0;
    std::string err{};  // a failure's warning, or on success what is said of the file
  };
  // A case without status and err must succeed and stay silent. With --skip-invalid the status is
  // 0 as well, but standard error still tells how many records were left out and where the first
  // was, so err isn't a sign of failure in this table. The semicolon case shows the opposite of
  // the one before it: a header split at the wrong character has no column that can be recognised.
  const Case cases[] = {
      {{}, "tabs.txt"},
      {{}, "binary.txt", 1,
       "无法读取文件“{f}”：它是二进制文件（开头有NUL字节），不是点的列表。"},
      {{}, "lines.geojsonl"},
      {{}, "rs.geojsons"},
      {{}, "gaps.ndjson", 1, "无法读取文件“{f}”：要素features[1]的几何类型是null，不是Point。"},
      {{"--skip-invalid"}, "gaps.ndjson", 0,
       "警告：跳过了文件“{f}”中1个没有点的记录，第一个在features[1]。"},
      {{}, "europe.csv"},
      {{}, "wkt.csv"},
      {{"--geometry", "Shape", "--separator", "|"}, "shape.csv"},
      {{"--separator", ";"}, "shape.csv", 1,
       "无法读取文件“{f}”：表头中没有经度列（lon、lng、long、longitude、x 或 经度）也没有WKT点列"
       "（WKT、geometry、geom 或 the_geom），请用 --x 或 --geometry 指定。"},
      {{}, "empty.csv", 1, "无法读取文件“{f}”：第3行“lon”列不是数。"},
      {{"--skip-invalid"}, "empty.csv", 0,
       "警告：跳过了文件“{f}”中1个没有点的记录，第一个在第3行。"},
      {{"--metric", "geodesic"}, "north.csv", 1,
       "文件“{f}”第3行的纬度不在-90到90之间，无法在椭球面上计算距离。"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"nearest"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string file = dir.str() + "/" + c.file;
    args.push_back("121,31");
    args.push_back(file);
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun run = RunCli(args, dir.str());
    std::string err = c.err;
    // The file's path is put in at run time, for the first "{f}" in the message.
    if (const std::size_t at = err.find("{f}"); at != std::string::npos) err.replace(at, 3, file);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, err.empty() ? "" : Warned(err));
    // Looks at the first option alone, so a case that asks for the geodesic metric has to list
    // --metric first to be compared with the geodesic reference.
    const bool ellipsoid = !c.options.empty() && c.options[0] == "--metric";
    EXPECT_EQ(run.out, c.status != 0 ? "" : ellipsoid ? geodesic.out : plain.out);
  }
}

// -o writes what standard output would get into its file, whole, as "points -o" writes one;
// "-" is standard output; a run that fails leaves the file as it was.
TEST(NearestCommandTest, WritesItsResultsIntoTheFileThatOptionONames) {
  // Each form of the query runs three times: to standard output as the reference, with -o FILE,
  // and with -o -. The bytes must be the same in all three.
  const TempDir dir;
  dir.Write("records.txt", "121.5,31.2,A\r\n100,20,B\r\n");
  dir.Write("queries.txt", "121,31,q1\r\n100,20,q2\r\n");
  const std::string out = dir.str() + "/out";
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"121,31"}, std::vector<std::string>{"-f", "csv", "121,31"},
        std::vector<std::string>{"--batch", "{d}/queries.txt"},
        std::vector<std::string>{"--batch", "-k", "2", "-f", "geojson", "{d}/queries.txt"}}) {
    std::vector<std::string> args{"nearest"};
    for (std::string arg : form) {
      if (arg.starts_with("{d}")) arg.replace(0, 3, dir.str());
      args.push_back(arg);
    }
    args.push_back(dir.str() + "/records.txt");
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun shown = RunCli(args, dir.str());
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Old content goes in before each form, so a match afterwards proves that the file was
    // replaced, not appended to, and that it isn't left over from the form before.
    dir.Write("out", "old");
    std::vector<std::string> to_file = args;
    // Put right after the command's name, ahead of the other options and the positional arguments,
    // whose order stays as it was in the reference run.
    to_file.insert(to_file.begin() + 1, {"-o", out});
    const CliRun written = RunCli(to_file, dir.str());
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(dir.Read("out"), shown.out);
    std::vector<std::string> to_stdout = args;
    to_stdout.insert(to_stdout.begin() + 1, {"-o", "-"});
    EXPECT_EQ(RunCli(to_stdout, dir.str()).out, shown.out);
  }
  // The records file doesn't exist, so the run fails before it has a result. The old content must
  // survive, which a command that emptied its output file at the start would not manage.
  dir.Write("out", "old");
  const CliRun failed =
      RunCli({"nearest", "-o", out, "121,31", dir.str() + "/none.txt"}, dir.str());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(dir.Read("out"), "old");
  // Here the query itself would succeed, but the folder "no" doesn't exist. The failure is an
  // action's, with status 1 and the system's reason, not a usage error.
  const CliRun nowhere =
      RunCli({"nearest", "-o", dir.str() + "/no/out", "121,31", dir.str() + "/records.txt"},
             dir.str());
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, Warned("无法创建文件“" + dir.str() + "/no/out”：" +
                                std::string(std::strerror(ENOENT))));
}

// --wkt leads a table's rows with the query's point, which GDAL reads as their geometry.
TEST(NearestCommandTest, LeadsATablesRowsWithTheQuerysPointWithOptionWkt) {
  // The numbers can be checked by hand. From 121,31 to 121.5,31.2 is 0.5 and 0.2 degrees, so √0.29
  // = 0.5385165 degrees, times 111319.9338 metres gives 59947.62. The bearing, clockwise from
  // north, is atan(0.5 / 0.2) = 68.1986 degrees, just past the 67.5 where NE ends and E begins on
  // an eight-point compass.
  const TempDir dir;
  dir.Write("records.txt", "121.5,31.2,A\r\n");
  const CliRun run = RunCli({"nearest", "--wkt", "-f", "csv", "121,31", dir.str() + "/records.txt"},
                            dir.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "WKT,lon,lat,rank,nearest_name,nearest_lon,nearest_lat,distance_m,bearing_deg,"
            "direction\nPOINT (121 31),121,31,1,A,121.5,31.2,59947.6189832302,68.1985905136483,"
            "E\n");
}

// A batch over a file without a query point says so, in the window's way and the tables' alike.
TEST(NearestBatchCommandTest, SaysWhyItAnsweredNoQuery) {
  // An empty query file is no failure: the status is 0 and the reason goes to standard error. The
  // records are in temp.txt because the command line names just the queries; without that file the
  // run would fail over the missing records instead.
  const TempDir dir;
  dir.Write("none.txt", "");
  dir.Write("temp.txt", "121.5,31.2,A\r\n");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-f", "csv"}}) {
    std::vector<std::string> args{"nearest", "--batch"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.str() + "/none.txt");
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun run = RunCli(args, dir.str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              Warned("警告：文件“" + dir.str() + "/none.txt”中没有查询点，没有回答任何查询。"));
  }
}

// Records that lie at no finite distance from P (one too far for its squared distance, one
// whose coordinate is beyond a double): every form of the query fails as the plain one does,
// with nothing written, whatever the limit; a record merely beyond the limit is no failure.
TEST(NearestCommandTest, FailsAlikeInEveryFormWithoutARecordAtAFiniteDistance) {
  // The two records fail in different ways. 1e308 is a double, but its square overflows to
  // infinity; 1e400 is already beyond a double when it is read. Both must end in the same error
  // whichever options are given.
  const TempDir dir;
  dir.Write("q.txt", "0,0,原点\r\n");
  for (const std::string records : {"1e308,0,远\r\n", "1e400,0,远\r\n"}) {
    dir.Write("far.txt", records);
    const std::string far = dir.str() + "/far.txt", queries = dir.str() + "/q.txt";
    // The messages of the plain and the batch run serve as the references for the forms below.
    // They are kept apart since a batch may word its failure differently, and both must have
    // failed, or the comparisons would prove nothing.
    const CliRun plain = RunCli({"nearest", "0,0", far}, dir.str());
    const CliRun batch = RunCli({"nearest", "--batch", queries, far}, dir.str());
    ASSERT_EQ(plain.status, 1);
    ASSERT_EQ(batch.status, 1);
    // The limits are the delicate cases: with --max-distance 5 an answer without rows would look
    // like a plain "nothing within 5 metres", though no distance could be computed at all.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"-k", "2"},
             {"-f", "csv"},
             {"-f", "tsv"},
             {"-f", "jsonl"},
             {"-f", "geojson"},
             {"--max-distance", "5"},
             {"-k", "3", "--max-distance", "1e300", "-f", "csv"}}) {
      for (const bool batched : {false, true}) {
        std::vector<std::string> args{"nearest"};
        if (batched) args.push_back("--batch");
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(batched ? queries : "0,0");
        args.push_back(far);
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun run = RunCli(args, dir.str());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, batched ? batch.err : plain.err);
      }
    }
  }
  // This record is √2 degrees away, about 157 km, so its distance is finite and merely over the 5
  // metres. The run succeeds with no output and no warning, in contrast to the cases above.
  dir.Write("far.txt", "1,1,远\r\n");
  const CliRun beyond = RunCli({"nearest", "-k", "2", "--max-distance", "5", "0,0",
                                dir.str() + "/far.txt"}, dir.str());
  EXPECT_EQ(beyond.status, 0);
  EXPECT_EQ(beyond.out, "");
  EXPECT_EQ(beyond.err, "");
}

// The last case names standard input for both the queries and the records. One stream can't be
// read for both, so it is refused as a usage error before either is touched. Without --batch two
// positional arguments are the most, and the same holds with it.
TEST(NearestCommandUsageTest, RefusesMissingAndExtraArguments) {
  const TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"nearest"},
                                             {"nearest", "1,1", "a", "b"},
                                             {"nearest", "--batch"},
                                             {"nearest", "--batch", "q", "r", "s"},
                                             {"nearest", "--batch", "-", "-"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectUsage(RunCli(args, dir.str()));
  }
}

// --- nearest --batch QUERIES [FILE]

TEST(NearestBatchCommandTest, PrintsEachQuerysNameAndWhatText2ShowsForIt) {
  // The window is asked once for each query, in the same directory, and the batch must print the
  // same texts in the order of the queries. 甲 and 乙 are added on either side of 121.5,31.4 to make
  // a tie, with 甲 first in the file.
  const TempDir dir;
  dir.Write("temp.txt", std::string(kPlaces) + "121.6,31.4,甲\r\n121.4,31.4,乙\r\n");
  const std::vector<std::string> queries = {"121.5,31.4,正中", "120,30,远处", "121.45806,31.22222,",
                                            ",,无坐标", "121.8,31,东南"};
  std::string query_text, expected;
  for (const std::string& q : queries) {
    query_text += q + "\r\n";
    // The name is the query's third field, fields being counted from 1. The window ignores it when
    // it searches, so the whole line can be typed as P.
    expected += GetSubStr(q, ",", 3) + "," + WindowNearest(dir.str(), q) + "\n";
  }
  dir.Write("queries.txt", query_text);
  const CliRun run = RunCli({"nearest", "--batch", dir.str() + "/queries.txt"}, dir.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  // The query without coordinates is answered for 0, 0, and told of.
  EXPECT_EQ(run.err, "pointtool: 警告：文件“" + dir.str() +
                         "/queries.txt”第4行的第1或第2个字段没有数值，已按0读取。\n");
  // The tie between 甲 and 乙, seen from the point between them, goes to the first.
  EXPECT_TRUE(run.out.starts_with("正中,甲,X=121.6,y=31.4,")) << run.out;

  // Queries now come through standard input, so the records file is named after the "-". The
  // answers must not depend on where the queries came from.
  const CliRun piped =
      RunCli({"nearest", "--batch", "-", dir.str() + "/temp.txt"}, dir.str(), query_text);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, expected);

  // After "--" a lone "-" still means standard input, not an option and not a file of that name.
  const CliRun after_dashes =
      RunCli({"nearest", "--batch", "--", "-", dir.str() + "/temp.txt"}, dir.str(), query_text);
  EXPECT_EQ(after_dashes.status, 0) << after_dashes.err;
  EXPECT_EQ(after_dashes.out, expected);
}

// Standard input is kept in a file of the temporary folder while it is read: a folder that
// cannot hold it is named with the reason, for the single query and the batch.
TEST(StandardInputTest, NamesTheTemporaryFolderThatCannotHoldIt) {
  // TMPDIR belongs to the whole process, and the commands run inside it, so the change reaches
  // them directly and would reach later tests as well. It must be put back at the end.
  const TempDir dir;
  dir.Write("temp.txt", kPlaces);
  const char* was = std::getenv("TMPDIR");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv.
  const std::string saved = was != nullptr ? was : "";
  const std::string missing = dir.str() + "/none";
  setenv("TMPDIR", missing.c_str(), 1);
  // The loop uses EXPECT and no ASSERT: an early return from the test would leave TMPDIR pointing
  // at a folder that doesn't exist. The batch reads its records from a real file, so the queries
  // on standard input are what needs the temporary folder.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"nearest", "121,31", "-"},
        std::vector<std::string>{"nearest", "--batch", "-", dir.str() + "/temp.txt"}}) {
    SCOPED_TRACE(args[1]);
    const CliRun run = RunCli(args, dir.str(), "121,31,a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Warned("无法在临时文件夹“" + missing +
                              "”中创建文件来存放标准输入：No such file or directory"));
  }
  // A variable that was unset is removed again instead of being set to an empty string, as
  // programs can tell the two apart.
  if (was != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// An argument as long as one can be (128 KiB) is quoted in a message as the window's message
// box shows it: its two ends, and how much of its middle was left out.
TEST(MessagesTest, QuoteALongArgumentWithItsMiddleLeftOut) {
  const TempDir dir;
  // 131002 bytes, a little under the 131072 of 128 KiB. The angle brackets mark the two ends, so
  // the checks can see that both survived the cut.
  const std::string along = "<" + std::string(131000, 'x') + ">";
  struct Case {
    std::vector<std::string> args;
    std::string starts, ends;
  };
  // The first case is a usage error, the second a failed action, so both ways of writing a message
  // are covered. A name this long is refused by the system itself, hence its reason at the end of
  // the line.
  for (const Case& c : std::vector<Case>{
           {{along}, "pointtool: unknown command <xxx", "xxx>"},
           {{"nearest", "1,1", "/" + along}, "pointtool: 无法打开文件“/<xxx", "xxx>”：File name too long"}}) {
    SCOPED_TRACE(c.starts);
    const CliRun run = RunCli(c.args, dir.str());
    EXPECT_NE(run.status, 0);
    // The usage error has a second line with the pointer to the help. The length limit is checked
    // on the first line alone, the program's name included.
    const std::string line = run.err.substr(0, run.err.find('\n'));
    std::size_t chars = 0;  // every character here is one UTF-16 code unit
    // Counts the bytes that don't look like 10xxxxxx, the continuation bytes of UTF-8, so a
    // Chinese character of three bytes counts once.
    for (const char b : line) chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    EXPECT_LE(chars, std::size_t{kMessageMaxChars});
    // The lower bound keeps the cut from taking more than it needs: a message trimmed to a few
    // words would pass the upper bound but lose most of the argument. The 32 leaves room for the
    // rounding at the cut.
    EXPECT_GE(chars, std::size_t{kMessageMaxChars} - 32);
    EXPECT_TRUE(line.starts_with(c.starts)) << line.substr(0, 100);
    EXPECT_TRUE(line.ends_with(c.ends)) << line.substr(line.size() - 100);
    EXPECT_NE(line.find("个字符］…"), std::string::npos);
  }
}

// The first two queries are good and the third can't be held in a double. Nothing may be printed
// for the first two, so the coordinates of the whole file have to be checked before the first
// answer is written.
TEST(NearestBatchCommandTest, StopsAtAQueryPointBeyondADoubleBeforeAnyOutput) {
  const TempDir dir;
  dir.Write("temp.txt", kPlaces);
  dir.Write("queries.txt", "121,31,a\r\n121,31,b\r\n-1e400,31,c\r\n");
  const CliRun run = RunCli({"nearest", "--batch", dir.str() + "/queries.txt"}, dir.str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            Warned("文件“" + dir.str() + "/queries.txt”第3行的坐标超出了数值范围，无法计算距离。"));

  // Queries that arrived properly don't help when the records can't be opened: the failure is the
  // records file's, with no output.
  const CliRun missing = RunCli({"nearest", "--batch", "-", dir.str() + "/none.txt"}, dir.str(),
                                "1,1,a\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, Warned("无法打开文件“" + dir.str() + "/none.txt”：No such file or directory"));
}

// --- points

// The bytes of latlon.txt after the first click of Command4 in a fresh window with these texts
// typed into Text7 and Text3 to Text6 (empty: the initial text).
std::string WindowPoints(const std::string& n, const std::vector<std::string>& box) {
  // The form and the random state are both new, so this is the first click and nothing else. A
  // RandState kept from an earlier call would go on in its sequence and give other points.
  const TempDir dir;
  MemoryForm form(dir.str());
  if (!n.empty()) form.Type(TextBox::Text7, n);
  const TextBox boxes[] = {TextBox::Text3, TextBox::Text4, TextBox::Text5, TextBox::Text6};
  // Fills Text3 to Text6 in order, X1, X2, Y1, Y2. An empty box leaves the form's own texts in
  // place; more than four entries would run past the array.
  for (std::size_t i = 0; i < box.size(); ++i) form.Type(boxes[i], box[i]);
  RandState rand;
  GenRandomPoints(form, rand);
  // An EXPECT because the function returns a value, where an ASSERT, which returns without one,
  // can't be used.
  EXPECT_EQ(form.Messages(), std::vector<std::string>{"OK"});
  return dir.Read("latlon.txt");
}

// An empty n or box means that the option isn't given at all, which tests that the command's
// defaults are the window's initial texts.
struct PointsCase {
  const char* what;
  std::string n;                 // "" for no -n
  std::vector<std::string> box;  // the four fields, or none for no --box
};

class PointsCommandTest : public ::testing::TestWithParam<PointsCase> {};

// Compares files, since the command is silent when it succeeds. The run is repeated with -o in the
// same directory, and the equal bytes show that a second run starts the random sequence afresh.
TEST_P(PointsCommandTest, WritesTheBytesOfTheWindowsFirstClick) {
  const PointsCase& c = GetParam();
  const TempDir dir;
  std::vector<std::string> args{"points"};
  if (!c.n.empty()) args.insert(args.end(), {"-n", c.n});
  if (!c.box.empty()) {
    args.insert(args.end(),
                {"--box", c.box[0] + "," + c.box[1] + "," + c.box[2] + "," + c.box[3]});
  }
  const CliRun run = RunCli(args, dir.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string expected = WindowPoints(c.n, c.box);
  EXPECT_EQ(dir.Read("latlon.txt"), expected);

  // Elsewhere with -o, the same bytes; the program directory's file stays as it is.
  args.insert(args.end(), {"-o", dir.str() + "/elsewhere.txt"});
  // Replaces the first run's result with a known text. Had it stayed, the second run could
  // overwrite it with identical bytes and the check that it is untouched would not notice.
  dir.Write("latlon.txt", "old");
  EXPECT_EQ(RunCli(args, dir.str()).status, 0);
  EXPECT_EQ(dir.Read("elsewhere.txt"), expected);
  EXPECT_EQ(dir.Read("latlon.txt"), "old");
}

// The spellings must give the window's numbers: "2.5e2" is 250 points and "+.4E1" is 4. 70000 lies
// above 65535, so a count kept in 16 bits would be cut short. The reversed box is passed on as it
// is, neither refused nor put in order first, and must match what the window makes of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointsCommandTest,
    ::testing::Values(PointsCase{"initial texts", "", {}},
                      PointsCase{"an exponent", "2.5e2", {}}, PointsCase{"none", "0", {}},
                      PointsCase{"beyond 16 bits", "70000", {"1.5", "-2", "+3", "3"}},
                      PointsCase{"reversed box", "500", {"130", "100", "50", "20"}},
                      PointsCase{"blanks at the ends", " 20\t", {" 1", "2 ", "\t3e0", "+.4E1"}}),
    testing::NameByWhat());

// A blank that the window's reading would not skip before a number (CR) is still one at the
// ends of an argument: the numbers accepted are the numbers used.
TEST(PointsCommandTest, WritesWithTheNumbersItAccepted) {
  // The reference is typed with clean numbers, not with the CRs. The command has to strip them
  // before it hands its text on, so that "\r3" gives 3 points and "\r1,2,\r3,4" the box 1,2,3,4.
  const TempDir dir;
  const CliRun run = RunCli({"points", "-n", "\r3", "--box", "\r1,2,\r3,4"}, dir.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.Read("latlon.txt"), WindowPoints("3", {"1", "2", "3", "4"}));
}

// The path stands apart from args because the window's action takes its target as a parameter,
// while the command gets it through -o or falls back on latlon.txt.
struct PointsFailureCase {
  const char* what;
  std::vector<std::string> args;  // after "points"; "{d}" stands for the directory
  std::string path;               // the file the window would write, in the same words
};

class PointsFailureTest : public ::testing::TestWithParam<PointsFailureCase> {};

// Runs the command first and then the window's action on the same directory with the same inputs,
// so the expected warning is produced here and not written out in the table. Both have to leave
// the directory as they found it.
TEST_P(PointsFailureTest, ExitsWithTheWindowsWarningAndLeavesTheFile) {
  const PointsFailureCase& c = GetParam();
  const TempDir dir;
  dir.Write("latlon.txt", "old\r\n");
  auto fill = [&](std::string text) {
    if (const auto at = text.find("{d}"); at != std::string::npos) text.replace(at, 3, dir.str());
    return text;
  };
  std::vector<std::string> args{"points"};
  for (const std::string& arg : c.args) args.push_back(fill(arg));
  const CliRun run = RunCli(args, dir.str());

  MemoryForm form(dir.str());
  // Walks the arguments in pairs of option and value, so a case may hold no option without a
  // value. -o is passed over here, as its path reaches the window through c.path.
  for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) {
    if (c.args[i] == "-n") form.Type(TextBox::Text7, c.args[i + 1]);
    if (c.args[i] == "--box") {
      form.Type(TextBox::Text3, GetSubStr(c.args[i + 1], ",", 1));
      form.Type(TextBox::Text4, GetSubStr(c.args[i + 1], ",", 2));
      form.Type(TextBox::Text5, GetSubStr(c.args[i + 1], ",", 3));
      form.Type(TextBox::Text6, GetSubStr(c.args[i + 1], ",", 4));
    }
  }
  RandState rand;
  GenRandomPointsTo(form, rand, fill(c.path));
  // An ASSERT, because front() on an empty vector below would be undefined.
  ASSERT_EQ(form.Messages().size(), 1u);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Warned(form.Messages().front()));
  // The window also reports success as a message, "OK", so having one message doesn't yet prove a
  // failure.
  EXPECT_NE(form.Messages().front(), "OK");
  EXPECT_EQ(dir.Read("latlon.txt"), "old\r\n");
  // latlon.txt is the one entry left. A temporary file that a failed run forgot would raise the
  // count to 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The box is 1e308 − (−1e308) = 2e308 wide, above the largest double of about 1.8e308, though both
// ends are valid numbers and pass as arguments. 1e17 is a whole number too but lies beyond 2^53,
// about 9.007e15. These are therefore failed actions with status 1 and not usage errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointsFailureTest,
    ::testing::Values(
        PointsFailureCase{"overflowing box", {"-n", "5", "--box", "-1e308,1e308,0,1"},
                          "{d}/latlon.txt"},
        PointsFailureCase{"count beyond 2 to the 53", {"-n", "1e17"}, "{d}/latlon.txt"},
        PointsFailureCase{"missing directory", {"-n", "3", "-o", "{d}/none/x.txt"},
                          "{d}/none/x.txt"}),
    testing::NameByWhat());

// Covers a missing value, too few and too many box fields, an unknown option and a stray argument.
// The empty name after -o is looked at again below, as it must not fall back on the default file.
TEST(PointsCommandUsageTest, RefusesBadOptions) {
  const TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"points", "-n"},
           {"points", "--box", "1,2,3"},
           {"points", "--box", "1,2,3,4,5"},
           {"points", "-x", "1"},
           {"points", "5"},
           {"points", "-n", "3", "-o", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectUsage(RunCli(args, dir.str()));
  }
  // An empty name is no file: not the program folder's latlon.txt either.
  const CliRun run = RunCli({"points", "-o", ""}, dir.str());
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "pointtool: points: -o needs a file name");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "latlon.txt"));
}

// Past 2^53 a double cannot tell the count from 2^53, the most: the digits can.
TEST(PointsCommandTest, RefusesACountAboveTheMostThatItsDoubleRoundsOnto) {
  // The count is 2^53 + 1, which rounds to 2^53 as a double and would then look like the highest
  // count allowed. The message quotes the digits as they were typed, and the refusal comes before
  // the file is created.
  const TempDir dir;
  const std::string path = dir.str() + "/x.txt";
  const CliRun run = RunCli({"points", "-n", "9007199254740993", "-o", path}, dir.str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Warned("无法生成文件“" + path +
                            "”：点的数量“9007199254740993”太大，记录号最多只能数到9007199254740992。"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A copy of /dev/full: written into, not replaced, so the write fails and says so.
TEST(PointsCommandTest, ReportsAFullDeviceAndLeavesItADevice) {
  // Device 1, 7 is Linux's /dev/full, where writing fails with ENOSPC. Making the node takes a
  // privilege that ordinary users lack, so the test is skipped and not failed without it. A node
  // in the test's own directory means that a command that replaced the device would not harm the
  // real one.
  const TempDir dir;
  const std::string full = dir.str() + "/full";
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here (" << std::strerror(errno) << ")";
  }
  const CliRun run = RunCli({"points", "-n", "10", "-o", full}, dir.str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Warned("无法写入文件“" + full + "”：" + std::strerror(ENOSPC)));
  // A command that wrote a temporary file and renamed it over the target would leave a regular
  // file here.
  EXPECT_TRUE(std::filesystem::is_character_file(full));
}

// --- foot P SEGMENT

struct FootCase {
  // Carries no expected result: whatever the window does with the two texts, a foot or a warning,
  // is what the command must do.
  const char* what;
  std::string p, segment;
};

class FootCommandTest : public ::testing::TestWithParam<FootCase> {};

// The branch follows the window's outcome, not the case, so the same body serves both results. It
// would also accept a mistake made by both sides, which is why the test after the cases fixes one
// known foot.
TEST_P(FootCommandTest, PrintsWhatText9ShowsOrTheWindowsWarning) {
  const FootCase& c = GetParam();
  MemoryForm form;
  form.Type(TextBox::Text1, c.p);
  form.Type(TextBox::Text8, c.segment);
  CalcFoot(form);
  const CliRun run = RunCli({"foot", c.p, c.segment}, ".");
  if (form.Messages().empty()) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, form.Text(TextBox::Text9) + "\n");
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Warned(form.Messages().front()));
  }
}

// The foot of 6,4 on the line through 1,1 and 3,3 is 5,5, beyond the segment's end. With both ends
// at 2,2 there is no line to drop a foot on. The ends at ±1e300 are valid doubles whose squares
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FootCommandTest,
    ::testing::Values(FootCase{"on the segment", "0,2", "1,1,3,3"},
                      FootCase{"off the segment", "6,4", "1,1,3,3"},
                      FootCase{"vertical", "121.5,31.5", "121.2,31.1,121.2,31.9"},
                      FootCase{"ends coincide", "1,1", "2,2,2,2"},
                      FootCase{"blanks and exponents", " -1e0 ,2", "1,\t1 ,3E+0, 3\r\n"},
                      FootCase{"too large", "1,1", "1e300,1,-1e300,2"}),
    testing::NameByWhat());

// With P at 0,2 the position along the segment is ((−1)·2 + 1·2) / 8 = 0, so the foot is the end
// 1,1, and an end counts as on the segment. P is 1 away from it in both x and y, which makes √2
// degrees, turned into metres by the factor 111319.9338.
TEST(FootCommandTest, PrintsTheKnownFootAndFailsOnCoincidentEnds) {
  const CliRun on = RunCli({"foot", "0,2", "1,1,3,3"}, ".");
  EXPECT_EQ(on.status, 0);
  EXPECT_EQ(on.out, "垂足：X:1,Y:1,在线段上,距离:" + NumToText(std::sqrt(2.0) * 111319.9338) + "\n");
  const CliRun coincide = RunCli({"foot", "1,1", "2,2,2,2"}, ".");
  EXPECT_EQ(coincide.status, 1);
  EXPECT_EQ(coincide.out, "");
  EXPECT_FALSE(coincide.err.empty());
  ExpectUsage(RunCli({"foot", "1,1"}, "."));
  ExpectUsage(RunCli({"foot", "1,1", "1,2,3,4", "5"}, "."));
}

// --- known and segment

struct DrawCase {
  // option2 is the window's counterpart of --spread 1; without it the window keeps its initial
  // choice, which is the same as --spread 0.1 or no --spread. known selects which of the two
  // actions is clicked.
  const char* what;
  std::vector<std::string> args;
  int clicks;
  bool known;
  bool option2;
};

class DrawCommandTest : public ::testing::TestWithParam<DrawCase> {};

// One form and one random state serve all the clicks, so the second point comes from where the
// first left the sequence. The command has to draw in the same way within a run: -n 5 is five
// successive clicks, not the first one five times.
TEST_P(DrawCommandTest, PrintsTheFirstClicksOfAFreshWindow) {
  const DrawCase& c = GetParam();
  MemoryForm form;
  if (c.option2) form.Select(OptionButton::Option2);
  RandState rand;
  std::string expected;
  for (int i = 0; i < c.clicks; ++i) {
    if (c.known) {
      // The two actions show their result in different boxes, the point in Text1 and the segment
      // in Text8, and each click overwrites the last text, so it is collected straight away.
      GenKnownPoint(form, rand);
      expected += form.Text(TextBox::Text1) + "\n";
    } else {
      GenSegment(form, rand);
      expected += form.Text(TextBox::Text8) + "\n";
    }
  }
  const CliRun run = RunCli(c.args, ".");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

// A count of 0 prints nothing and still succeeds. The 20000 segments follow the sequence for long
// enough that a small difference in the generator or in the number format has a chance to show.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawCommandTest,
    ::testing::Values(DrawCase{"known once", {"known"}, 1, true, false},
                      DrawCase{"known five", {"known", "-n", "5"}, 5, true, false},
                      DrawCase{"known spread 1", {"known", "--spread", "1", "-n", "3"}, 3, true, true},
                      DrawCase{"known spread 0 1", {"known", "-n", "2", "--spread", "0.1"}, 2, true,
                               false},
                      DrawCase{"known none", {"known", "-n", "0"}, 0, true, false},
                      DrawCase{"segment once", {"segment"}, 1, false, false},
                      DrawCase{"segment many", {"segment", "-n", "20000"}, 20000, false, false}),
    testing::NameByWhat());

// The first check catches state that outlives a run inside this process. The second fixes the
// actual numbers, so a change to the generator is noticed even if the window's action changes
// along with it.
TEST(DrawCommandTest, StartsAfreshAtEveryRunAndRefusesBadOptions) {
  EXPECT_EQ(RunCli({"known"}, ".").out, RunCli({"known"}, ".").out);
  EXPECT_EQ(RunCli({"known"}, ".").out, "121.481472367048,31.2135476946831\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"known", "-n", "x"},
           {"known", "-n", "-1"},
           {"known", "-n"},
           {"known", "--spread", "2"},
           {"segment", "--spread", "1"},
           {"segment", "extra"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectUsage(RunCli(args, "."));
  }
}

// --- arguments refused, help

struct RefusedCase {
  // args starts with the command's name, and the message's line goes without the "pointtool: " in
  // front, which the test adds.
  std::vector<std::string> args;
  std::string line;  // the message's line, all of it
};

// Every argument that is not what it must be is a usage error, before anything is read or
// written: the program's name, the command's, the argument and what it must be, quoting it on
// one line; then the pointer to the command's own help.
TEST(RefusedArgumentsTest, NamesTheArgumentAndWhatItMustBe) {
  // The records exist, so a refusal can't be confused with a missing temp.txt, and the old
  // latlon.txt shows at the end whether a refused "points" wrote anything.
  const TempDir dir;
  dir.Write("temp.txt", kPlaces);
  dir.Write("latlon.txt", "old\r\n");
  const std::string p = "nearest: P must be two numbers, longitude,latitude: ";
  const std::string foot_p = "foot: P must be two numbers, longitude,latitude: ";
  const std::string segment = "foot: SEGMENT must be four numbers, x1,y1,x2,y2: ";
  const std::string box = "points: --box must be four numbers, X1,X2,Y1,Y2: ";
  const std::string count = "-n must be a whole number, 0 or more: ";
  // Reading is stricter than strtod: "0x10", "inf" and "nan" are refused, and "1e" isn't taken as
  // 1. A newline and a control byte are quoted as \n and \x01 so that the message keeps to one
  // line. --max is no short form of --max-distance. Values too small for a double are refused like
  // those too large: 1e-400 doesn't quietly become 0. The upper limit for "known" is 2^64 − 2048,
  // the largest double below 2^64.
  for (const RefusedCase& c : std::vector<RefusedCase>{
           {{"nearest", "abc"}, p + "\"abc\""},
           {{"nearest", "121.47"}, p + "\"121.47\""},
           {{"nearest", "121.47 31.23"}, p + "\"121.47 31.23\""},
           {{"nearest", "121.47;31.23"}, p + "\"121.47;31.23\""},
           {{"nearest", "1,2,3"}, p + "\"1,2,3\""},
           {{"nearest", "1,"}, p + "\"1,\""},
           {{"nearest", "inf,1"}, p + "\"inf,1\""},
           {{"nearest", "1,nan"}, p + "\"1,nan\""},
           {{"nearest", "0x10,1"}, p + "\"0x10,1\""},
           {{"nearest", "1e,1"}, p + "\"1e,1\""},
           {{"nearest", ".,1"}, p + "\".,1\""},
           {{"nearest", "1 2,3"}, p + "\"1 2,3\""},
           {{"nearest", "生成已知点P"}, p + "\"生成已知点P\""},
           {{"nearest", "1\n2,\x01"}, p + "\"1\\n2,\\x01\""},
           {{"nearest", "-x", "1,1"}, "nearest: unknown option -x"},
           {{"nearest", "1,1", "--max"}, "nearest: unknown option --max"},
           {{"nearest", "--batch", "--frob", "q"}, "nearest --batch: unknown option --frob"},
           {{"nearest", "-k", "0", "1,1"},
            "nearest: -k must be a whole number from 1 to 4294967295: \"0\""},
           {{"nearest", "-k", "2.5", "1,1"},
            "nearest: -k must be a whole number from 1 to 4294967295: \"2.5\""},
           {{"nearest", "1,1", "-k"}, "nearest: -k needs a value"},
           {{"nearest", "--max-distance", "-1", "1,1"},
            "nearest: --max-distance must be a distance in metres, 0 or more: \"-1\""},
           {{"nearest", "--max-distance=5km", "1,1"},
            "nearest: --max-distance must be a number: \"5km\""},
           {{"nearest", "--metric", "sphere", "1,1"},
            "nearest: --metric must be plane or geodesic: \"sphere\""},
           {{"nearest", "-f", "xml", "1,1"},
            "nearest: -f must be text, csv, tsv, jsonl or geojson: \"xml\""},
           {{"nearest", "--batch", "--input-format=shp", "q"},
            "nearest --batch: --input-format must be lines, csv, tsv or geojson: \"shp\""},
           {{"nearest", "--x=", "1,1"}, "nearest: --x must name a column"},
           {{"nearest", "--metric", "geodesic", "1,95"},
            "nearest: P's latitude must lie from -90 to 90 with --metric geodesic: \"1,95\""},
           {{"foot", "1,1", "1,2,3"}, segment + "\"1,2,3\""},
           {{"foot", "1,1", "1,2,3,4,5"}, segment + "\"1,2,3,4,5\""},
           {{"foot", "1,1", "生成两个坐标组成一个线段"}, segment + "\"生成两个坐标组成一个线段\""},
           {{"foot", "a,1", "1,2,3,4"}, foot_p + "\"a,1\""},
           {{"foot", "--x", "1,1", "1,2,3,4"}, "foot: unknown option --x"},
           {{"points", "-n", "-5"}, "points: " + count + "\"-5\""},
           {{"points", "-n", "2.9"}, "points: " + count + "\"2.9\""},
           {{"points", "-n", "abc"}, "points: " + count + "\"abc\""},
           {{"points", "-n", ""}, "points: " + count + "\"\""},
           {{"points", "--box", "a,b,c,d"}, box + "\"a,b,c,d\""},
           {{"points", "--box", ",1,,"}, box + "\",1,,\""},
           {{"points", "--box", "1,2,3"}, box + "\"1,2,3\""},
           {{"points", "-x", "1"}, "points: unknown option -x"},
           {{"points", "5"}, "points: unexpected argument 5"},
           // Beyond a double at either end, in every argument alike.
           {{"nearest", "1e400,0"}, "nearest: P is beyond the range of a double: \"1e400,0\""},
           {{"nearest", "-1e-400,0"}, "nearest: P is beyond the range of a double: \"-1e-400,0\""},
           {{"nearest", "--max-distance", "1e400", "1,1"},
            "nearest: --max-distance is beyond the range of a double: \"1e400\""},
           {{"nearest", "--max-distance", "1e-400", "1,1"},
            "nearest: --max-distance is beyond the range of a double: \"1e-400\""},
           {{"foot", "1,1", "1,2,3,1e-999"},
            "foot: SEGMENT is beyond the range of a double: \"1,2,3,1e-999\""},
           {{"points", "--box", "1,2,3,1e999"},
            "points: --box is beyond the range of a double: \"1,2,3,1e999\""},
           {{"points", "-n", "1e400"}, "points: -n is beyond the range of a double: \"1e400\""},
           {{"known", "-n", "-1"}, "known: " + count + "\"-1\""},
           {{"known", "-n", "1.5"}, "known: " + count + "\"1.5\""},
           {{"known", "-n", "1e20"},
            "known: -n must be a whole number from 0 to 18446744073709549568: \"1e20\""},
           {{"known", "--spread", "2"}, "known: --spread must be 0.1 or 1: \"2\""},
           {{"known", "--spread", "x"}, "known: --spread must be 0.1 or 1: \"x\""},
           {{"segment", "-n", "x"}, "segment: " + count + "\"x\""},
           {{"segment", "--spread", "1"}, "segment: unknown option --spread"},
           {{"frobnicate"}, "unknown command frobnicate"},
           {{"--frobnicate"}, "unknown option --frobnicate"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun run = RunCli(c.args, dir.str());
    ExpectUsage(run);
    // An unknown command or a leading option has no help of its own, so the pointer goes to the
    // program's. "nearest --batch" is pointed to the help of "nearest", although its messages name
    // both words.
    const std::string command = c.args[0].starts_with("-") || c.args[0] == "frobnicate"
                                    ? ""
                                    : c.args[0] + " ";
    EXPECT_EQ(run.err, "pointtool: " + c.line + "\nTry 'pointtool " + command + "--help'.\n");
  }
  EXPECT_EQ(dir.Read("latlon.txt"), "old\r\n");
}

// Each command's help names its usage and every option, on standard output; -h is --help.
TEST(CommandHelpTest, PrintsTheCommandsUsageAndOptions) {
  // The first name has to open the output; the others may stand anywhere in it. The directory is
  // empty, so "nearest 1,1 -h" would fail over temp.txt if it ran the query before it saw the -h.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {{"nearest", "--help"}, {"usage: pointtool nearest", "--batch", "P", "FILE", "QUERIES"}},
           {{"nearest", "--batch", "-h"}, {"usage: pointtool nearest", "--batch"}},
           {{"nearest", "1,1", "-h"}, {"usage: pointtool nearest"}},
           {{"points", "--help"}, {"usage: pointtool points", "-n N", "--box", "-o FILE", "\"-\""}},
           {{"points", "-n", "5", "-h"}, {"usage: pointtool points"}},
           {{"foot", "-h"}, {"usage: pointtool foot", "P", "SEGMENT"}},
           {{"known", "--help"}, {"usage: pointtool known", "--spread", "-n K"}},
           {{"segment", "-h"}, {"usage: pointtool segment", "-n K"}}}) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const TempDir dir;
    const CliRun run = RunCli(c.args, dir.str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with(c.names[0])) << run.out;
    for (const std::string& name : c.names) {
      EXPECT_NE(run.out.find(name), std::string::npos) << name;
    }
    EXPECT_NE(run.out.find("-h, --help"), std::string::npos);
    // Matters for "points -n 5 -h": the help has to win over the options given before it, with no
    // points written.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "latlon.txt"));
  }
  // After "--" a "-h" is no option: here P, and refused as one.
  ExpectUsage(RunCli({"nearest", "--", "-h"}, "."));
}

// --- the program as a whole

TEST(CommandLineTest, HelpNamesEveryCommandAndVersionThePrograms) {
  // Looks for one mark of each command and not for the whole text, so the wording of the help can
  // change freely.
  const CliRun help = RunCli({"--help"}, ".");
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"nearest [OPTIONS] P", "nearest --batch", "points", "foot", "known",
                              "segment", "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  // The expected version is built from the same macro that the program is meant to show, so
  // raising it needs no change here.
  for (const char* option : {"--version", "-V"}) {
    const CliRun version = RunCli({option}, ".");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("pointtool ") + POINTTOOL_VERSION + "\n") << option;
  }
  ExpectUsage(RunCli({"frobnicate"}, "."));
}

}  // namespace
}  // namespace pointtool
