// The join against what is known to be right: the batch's own answers for one record on the
// plane, and the rules for the rows of queries without a record, blocks and threads.
#include "nearest_join/nearest_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "process_stats.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::TempDir;

Layer Lines(const std::string& text) {
  return ParseLayer(text, "f", InputFormat::kLines, {}, NoProgress()).value();
}

struct Output {
  Error error;
  std::string text;
};

Output Join(const Layer& queries, const Layer& records, JoinOptions options) {
  Output out;
  out.error = JoinNearest(
      queries, records, options,
      [&out](std::string_view rows) {
        out.text += rows;
        return Error();
      },
      NoProgress());
  return out;
}

// A point list whose records sit on a coarse grid, many at equal distances from the queries,
// with copies and names that need no decoding.
std::string GridList(unsigned seed, int lines) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> cell(0, 9);
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += std::to_string(121 + cell(random) * 0.1) + "," + std::to_string(31 + cell(random) * 0.1) +
            ",n" + std::to_string(i) + "\r\n";
  }
  return text;
}

// With one record, on the plane and without a limit, the join writes the batch's own lines,
// byte for byte, ties and copies included, whatever its blocks and threads.
TEST(JoinNearestTest, WritesTheBatchsLinesForOneRecordOnThePlane) {
  const TempDir dir;
  const std::string queries = GridList(1, 500) + "121.05,31.05,between\n";
  const std::string records = GridList(2, 300);
  dir.Write("q.txt", queries);
  dir.Write("r.txt", records);
  std::string expected;
  ASSERT_FALSE(NearestBatch((dir.path() / "q.txt").string(), "q.txt",
                            (dir.path() / "r.txt").string(), "r.txt",
                            [&expected](std::string_view lines) {
                              expected += lines;
                              return Error();
                            },
                            NoProgress(), DefaultEnv()));
  ASSERT_FALSE(expected.empty());
  for (const auto& [threads, block] : {std::pair{1u, 65536u}, std::pair{4u, 7u}}) {
    JoinOptions options;
    options.threads = threads;
    options.block_queries = block;
    const Output out = Join(Lines(queries), Lines(records), options);
    ASSERT_FALSE(out.error) << static_cast<int>(out.error.code());
    EXPECT_EQ(out.text, expected) << threads << " threads, blocks of " << block;
  }
}

// A query without a record within the limit has no text line, and one row with every field of
// the record empty (null in JSON); the others keep their ranks.
TEST(JoinNearestTest, GivesAQueryWithoutARecordOneEmptyRow) {
  const Layer queries = Lines("121,31,near\n125,35,far\n");
  const Layer records = Lines("121.001,31,a\n121,31.002,b\n");
  JoinOptions options;
  options.neighbours.k = 2;
  options.neighbours.max_distance_m = 1000;
  struct Case {
    OutputFormat format;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {OutputFormat::kText,
            "near,a,X=121.001,y=31,Dis=111.319933800532,东\n"
            "near,b,X=121,y=31.002,Dis=222.639867599877,北\n"},
           {OutputFormat::kCsv,
            "lon,lat,name,rank,nearest_name,nearest_lon,nearest_lat,distance_m,bearing_deg,"
            "direction\n"
            "121,31,near,1,a,121.001,31,111.319933800532,90,E\n"
            "121,31,near,2,b,121,31.002,222.639867599877,0,N\n"
            "125,35,far,,,,,,,\n"},
           {OutputFormat::kJsonl,
            "{\"lon\":121,\"lat\":31,\"name\":\"near\",\"rank\":1,\"nearest_name\":\"a\","
            "\"nearest_lon\":121.001,\"nearest_lat\":31,\"distance_m\":111.319933800532,"
            "\"bearing_deg\":90,\"direction\":\"E\"}\n"
            "{\"lon\":121,\"lat\":31,\"name\":\"near\",\"rank\":2,\"nearest_name\":\"b\","
            "\"nearest_lon\":121,\"nearest_lat\":31.002,\"distance_m\":222.639867599877,"
            "\"bearing_deg\":0,\"direction\":\"N\"}\n"
            "{\"lon\":125,\"lat\":35,\"name\":\"far\",\"rank\":null,\"nearest_name\":null,"
            "\"nearest_lon\":null,\"nearest_lat\":null,\"distance_m\":null,\"bearing_deg\":null,"
            "\"direction\":null}\n"}}) {
    options.format = c.format;
    const Output out = Join(queries, records, options);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.text, c.expected) << static_cast<int>(c.format);
  }
}

// The text format keeps one line a result though a table's names hold line breaks: each, CR LF,
// LF or CR, shown as one ⏎, in the query's name and the record's alike.
// An output read back in, as queries or as records, keeps every column under a name of its
// own: the query's rank, distance_m and the rest take query_, a record's nearest_ twice.
TEST(JoinNearestTest, NamesNoColumnTwiceWhenAnOutputIsReadBackIn) {
  const auto csv = [](const std::string& text) {
    return ParseLayer(text, "f", InputFormat::kCsv, {}, NoProgress()).value();
  };
  const Layer queries = csv("lon,lat,rank,distance_m,query_rank,nearest_id\n121,31,7,5,x,y\n");
  const Layer records = csv("lon,lat,name,id,nearest_name\n121,31,a,9,b\n");
  JoinOptions options;
  options.format = OutputFormat::kCsv;
  const Output out = Join(queries, records, options);
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.text,
            "lon,lat,query_rank,query_distance_m,query_query_rank,query_nearest_id,rank,"
            "nearest_name,nearest_lon,nearest_lat,nearest_id,nearest_nearest_name,distance_m,"
            "bearing_deg,direction\n121,31,7,5,x,y,1,a,121,31,9,b,0,,\n");
}

TEST(JoinNearestTest, WritesNamesWithLineBreaksOnTheirResultsLine) {
  const auto csv = [](const std::string& text) {
    return ParseLayer(text, "f.csv", InputFormat::kCsv, {}, NoProgress()).value();
  };
  const Layer queries = csv("lon,lat,name\n121,31,\"home\r\nnorth\"\n");
  const Layer records = csv("lon,lat,name\n121.001,31,\"a\nb\rc\n\"\n121,31.002,\"\r\n\r\"\n");
  JoinOptions options;
  options.neighbours.k = 2;
  EXPECT_EQ(Join(queries, records, options).text,
            "home⏎north,a⏎b⏎c⏎,X=121.001,y=31,Dis=111.319933800532,东\n"
            "home⏎north,⏎⏎,X=121,y=31.002,Dis=222.639867599877,北\n");
}

// A GeoJSON collection is the same text made in one block on one thread or in many blocks on
// several: one "," between features, none before the first.
TEST(JoinNearestTest, PartsTheFeaturesOfEveryBlockAlike) {
  const Layer queries = Lines(GridList(3, 200));
  const Layer records = Lines(GridList(4, 50));
  JoinOptions one;
  one.format = OutputFormat::kGeoJson;
  one.threads = 1;
  JoinOptions many = one;
  many.threads = 3;
  many.block_queries = 5;
  const Output whole = Join(queries, records, one);
  ASSERT_FALSE(whole.error);
  EXPECT_EQ(whole.text.rfind("{\"type\":\"FeatureCollection\",\"features\":[\n{", 0), 0u);
  EXPECT_EQ(whole.text.find(",\n,"), std::string::npos);
  EXPECT_EQ(Join(queries, records, many).text, whole.text);
  EXPECT_EQ(Join(Lines(""), records, one).text,
            "{\"type\":\"FeatureCollection\",\"features\":[]}\n");
}

// What stops the join before it writes anything.
TEST(JoinNearestTest, RefusesWhatItCannotAnswer) {
  struct Case {
    std::string queries, records;
    Metric metric;
    ErrorCode code;
    std::uint64_t line;
  };
  for (const Case& c : std::vector<Case>{
           {"1,1,a\n", "", Metric::kPlane, ErrorCode::kNoRecord, 0},
           {"1,1,a\n1e999,1,b\n", "1,1,r\n", Metric::kPlane, ErrorCode::kNotFinite, 2},
           {"1,1,a\n1,-90.5,b\n", "1,1,r\n", Metric::kGeodesic, ErrorCode::kOutOfRange, 2},
       }) {
    JoinOptions options;
    options.neighbours.metric = c.metric;
    options.format = OutputFormat::kCsv;
    const Output out = Join(Lines(c.queries), Lines(c.records), options);
    EXPECT_TRUE(out.error.Is(c.code)) << c.queries;
    EXPECT_EQ(out.error.line(), c.line) << c.queries;
    EXPECT_EQ(out.text, "") << c.queries;
  }
}

// Memory that runs out as the rows are made or passed on ends the run with the one failure the
// batch gives for it; nothing is thrown to the caller.
TEST(JoinNearestTest, EndsWithAFailureWhenMemoryRunsOut) {
  JoinOptions options;
  options.format = OutputFormat::kCsv;
  Error error;
  EXPECT_NO_THROW(error = JoinNearest(
                      Lines("1,1,a\n"), Lines("2,2,r\n"), options,
                      [](std::string_view) -> Error { throw std::bad_alloc(); }, NoProgress()));
  EXPECT_TRUE(error.Is(ErrorCode::kSystem));
  EXPECT_EQ(error.system(), std::errc::not_enough_memory);
}

// Asks the work to stop from its third poll on (the first comes before the index is built), and
// counts what it reports.
class CancelAtThirdPoll final : public Progress {
 public:
  bool Cancelled() const override { return polls_++ > 1; }
  void Advance(std::uint64_t units) const override { advanced_ += units; }
  std::uint64_t advanced() const { return advanced_.load(); }

 private:
  mutable std::atomic<int> polls_{0};
  mutable std::atomic<std::uint64_t> advanced_{0};
};

// A cancel acts before the next query, not after a thread's whole share of queries.
TEST(JoinNearestTest, StopsAtTheQueryAfterACancel) {
  const Layer records = Lines(GridList(3, 2000));
  const Layer queries = Lines(GridList(4, 1000));
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    JoinOptions options;
    options.threads = 1;
    options.neighbours = {3, std::numeric_limits<double>::infinity(), metric};
    const CancelAtThirdPoll progress;
    const Error error = JoinNearest(
        queries, records, options, [](std::string_view) { return Error(); }, progress);
    EXPECT_TRUE(error.Is(ErrorCode::kCancelled)) << static_cast<int>(metric);
    EXPECT_EQ(progress.advanced(), 0u) << static_cast<int>(metric);
  }
}

// Stops the work at its first report.
class CancelAtFirstReport final : public Progress {
 public:
  bool Cancelled() const override { return reported_.load(); }
  void Advance(std::uint64_t) const override { reported_ = true; }

 private:
  mutable std::atomic<bool> reported_{false};
};

// Many copies of one point make no query slow, under any option: a cancel at the first report
// ends the join soon after, on the plane and on the ellipsoid alike.
TEST(JoinNearestTest, StopsSoonAfterACancelOverManyCopiesOfOnePoint) {
  std::string records;
  for (int i = 0; i < 1000000; ++i) records += "121.5,31.25\n";
  records += "121.6,31.3,other\n";
  std::string queries;
  for (int i = 0; i < 4000; ++i) queries += std::to_string(121 + i * 0.0002) + ",31.2\n";
  const Layer record_layer = Lines(records), query_layer = Lines(queries);
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    JoinOptions options;
    options.threads = 2;
    options.neighbours = {3, std::numeric_limits<double>::infinity(), metric};
    const CancelAtFirstReport progress;
    const Error error = JoinNearest(
        query_layer, record_layer, options, [](std::string_view) { return Error(); }, progress);
    EXPECT_TRUE(error.Is(ErrorCode::kCancelled)) << static_cast<int>(metric);
  }
}

// The rows in flight stay within a bound whatever K or the names' length, far below the output
// that passes through, and go out as from one thread taking one query at a time.
TEST(JoinNearestTest, HoldsTheRowsInFlightWithinABound) {
  const std::string long_name(900 * 1024, 'N');
  struct Case {
    const char* what;
    std::string queries, records;
    std::size_t k;
    OutputFormat format;
  };
  const Case cases[] = {
      {"large K", GridList(4, 300), GridList(3, 6000), 6000, OutputFormat::kCsv},
      {"long name", GridList(5, 150), "121.3,31.3," + long_name + "\n121.4,31.4,near\n", 2,
       OutputFormat::kText},
  };
  constexpr std::int64_t kBound = std::int64_t{48} << 20;
  for (const Case& c : cases) {
    const Layer queries = Lines(c.queries), records = Lines(c.records);
    // The output's size and hash, and the most heap held beyond `before` at any write.
    struct Seen {
      std::size_t size = 0;
      std::uint64_t hash = 14695981039346656037u;
      std::int64_t held = 0;
    };
    auto run = [&](unsigned threads, std::size_t block) {
      JoinOptions options;
      options.threads = threads;
      options.block_queries = block;
      options.neighbours.k = c.k;
      options.format = c.format;
      Seen seen;
      const std::int64_t before = testing::HeapInUseBytes();
      const Error error = JoinNearest(
          queries, records, options,
          [&](std::string_view rows) {
            seen.held = std::max(seen.held, testing::HeapInUseBytes() - before);
            seen.size += rows.size();
            for (const char b : rows) seen.hash = (seen.hash ^ static_cast<unsigned char>(b)) * 1099511628211u;
            return Error();
          },
          NoProgress());
      EXPECT_FALSE(error) << c.what;
      return seen;
    };
    const Seen one = run(1, 1), many = run(4, 65536);
    EXPECT_GT(one.size, std::size_t{2} * kBound) << c.what;
    EXPECT_LT(many.held, kBound) << c.what << ": " << many.held << " bytes held";
    EXPECT_EQ(many.size, one.size) << c.what;
    EXPECT_EQ(many.hash, one.hash) << c.what;
  }
}

}  // namespace
}  // namespace pointtool
