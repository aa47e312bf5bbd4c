#include "map/point_density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pointfile/point_list_reader.h"
#include "support/counting_progress.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::CountingProgress;
using testing::TempDir;

// A view of 40 × 30 pixels, a pixel a tenth of a degree, its top left corner at (120, 33).
MapView SmallView() {
  MapView view;
  view.size = {40, 30};
  view.pixels_per_degree = 10;
  view.centre = {122, 31.5};
  return view;
}

// Records on a spiral through the view and past its edges, ended by CR LF, LF and lone CR in
// turn; the last one has no line end. A few are not numbers at all (0, 0, off the view).
std::string MixedFile(std::vector<Point>& points) {
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    const double angle = i * 0.37, radius = (i % 997) * 0.004;
    const Point at{122 + radius * std::cos(angle), 31.5 + radius * std::sin(angle)};
    points.push_back(at);
    file += std::to_string(at.x) + "," + std::to_string(at.y) + ",p" + std::to_string(i);
    if (i + 1 < 3000) file += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  return file;
}

// The counts of one reader going through `points` in order.
std::vector<std::uint32_t> ExpectedCounts(const MapView& view, const std::vector<Point>& points) {
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(view.size.width()) * view.size.height());
  for (Point p : points) {
    const QPointF at = view.ToPixel(p);
    const int col = static_cast<int>(std::floor(at.x())), row = static_cast<int>(std::floor(at.y()));
    if (col >= 0 && col < view.size.width() && row >= 0 && row < view.size.height()) {
      ++counts[static_cast<std::size_t>(row) * view.size.width() + col];
    }
  }
  return counts;
}

TEST(PointDensityTest, CountsDoNotDependOnThreadsOrChunkEnds) {
  TempDir dir;
  std::vector<Point> points;
  dir.Write("list.txt", MixedFile(points));
  const std::vector<std::uint32_t> expected = ExpectedCounts(SmallView(), points);
  // Chunk sizes that fall inside numbers, on a CR before its LF, and on line starts.
  for (unsigned threads : {1u, 3u, 8u}) {
    for (std::uint64_t chunk : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7},
                                std::uint64_t{64}, std::uint64_t{1000}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << chunk);
      DensityOptions options;
      options.threads = threads;
      options.chunk_bytes = chunk;
      CountingProgress progress;
      Result<PointDensity> density =
          BinPointFile((dir.path() / "list.txt").string(), SmallView(), options, progress);
      ASSERT_TRUE(density.ok());
      EXPECT_EQ(density->records, 3000u);
      EXPECT_EQ(density->counts, expected);
      EXPECT_EQ(progress.done(), progress.total());
    }
  }
}

// A file larger than the reads, whose CR LF pairs fall across the ends of reads of any size
// from 4 KiB to 1 MiB (a CR the last byte of one read, its LF the first of the next), and whose
// lone CRs and LFs fall on those ends too: every record counted once, where it lies.
TEST(PointDensityTest, CountsLinesWhoseEndsStraddleTheReads) {
  std::string file;
  std::vector<Point> points;
  std::uint64_t boundary = 4096;
  int kind = 0;
  while (file.size() < (std::uint64_t{3} << 20)) {
    const Point at{120.05 + (points.size() % 37) * 0.1, 30.05 + (points.size() % 29) * 0.1};
    std::string line = std::to_string(at.x) + "," + std::to_string(at.y) + ",p";
    // The line's end at the boundary's last byte, its name padded to reach it.
    if (file.size() + line.size() + 40 > boundary) {
      line.append(boundary - 1 - file.size() - line.size(), 'x');
      boundary *= 2;
      line += kind % 3 == 0 ? "\r\n" : kind % 3 == 1 ? "\r" : "\n";
      ++kind;
    } else {
      line += "\r\n";
    }
    file += line;
    points.push_back(at);
  }
  TempDir dir;
  dir.Write("list.txt", file);
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    DensityOptions options;
    options.threads = threads;
    Result<PointDensity> density =
        BinPointFile((dir.path() / "list.txt").string(), SmallView(), options, NoProgress());
    ASSERT_TRUE(density.ok());
    EXPECT_EQ(density->records, points.size());
    EXPECT_EQ(density->counts, ExpectedCounts(SmallView(), points));
  }
}

TEST(PointDensityTest, KeepsTheRecordsNearestToAPointWithTheirNamesAndTheExtent) {
  TempDir dir;
  // The same records as 8-bit text, read on every core, and as UTF-16, read on one thread.
  const std::string lines =
      "121.5,31.2,far\r\n121.1,31.0,b\r\n121.2,31.0,a\r\n121.2,31.0,a twin\r\n130,40,outside\r\n";
  dir.Write("list.txt", lines);
  dir.Write("utf16.txt", testing::Utf16File(testing::FromUtf8(lines), false));
  for (const char* name : {"list.txt", "utf16.txt"}) {
    SCOPED_TRACE(name);
    DensityOptions options;
    options.near_to = Point{121.25, 31.0};
    options.near_count = 3;
    options.chunk_bytes = 5;
    options.threads = 4;
    Result<PointDensity> density =
        BinPointFile((dir.path() / name).string(), SmallView(), options, NoProgress());
    ASSERT_TRUE(density.ok());
    ASSERT_EQ(density->near.size(), 3u);
    // Nearest first; of two at the same place the earlier in the file first.
    EXPECT_EQ(density->near[0].name, "a");
    EXPECT_EQ(density->near[1].name, "a twin");
    EXPECT_EQ(density->near[2].name, "b");
    EXPECT_EQ(density->shown, 4u);  // (130, 40) lies off the view
    EXPECT_EQ(density->extent.west, 121.1);
    EXPECT_EQ(density->extent.north, 40);
  }
}

// Without the extent, the records that lie off the picture and far from P are passed over: the
// counts and the nearest records are those of reading every record, records on and next to the
// picture's edges and near P but off the picture included.
TEST(PointDensityTest, PassingOverRecordsOffThePictureChangesNoCountNorNearRecord) {
  TempDir dir;
  std::vector<Point> points;
  std::string file = MixedFile(points) + "\r\n";
  // The picture spans longitudes [120, 124); P lies just inside its west edge, then its east.
  for (const char* x : {"120", "119.999999999999", "120.000000000001", "124", "123.999999999999",
                        "124.000000000001", "119.995", "119.98", "119.9", "124.005", "124.02",
                        "-121.5", "1e2"}) {
    for (const char* y : {"31.5", "31.51", "30.000000000001", "33", "29.5"}) {
      file += std::string(x) + "," + y + ",edge " + x + " " + y + "\n";
    }
  }
  dir.Write("list.txt", file);
  for (const Point p : {Point{120.01, 31.5}, Point{123.99, 31.5}}) {
    for (unsigned threads : {1u, 4u}) {
      for (std::uint64_t chunk : {std::uint64_t{0}, std::uint64_t{333}}) {
        SCOPED_TRACE(::testing::Message() << "P " << p.x << ", " << threads
                                          << " threads, chunks of " << chunk);
        DensityOptions every;
        every.threads = threads;
        every.chunk_bytes = chunk;
        every.near_to = p;
        every.near_count = 9;
        DensityOptions passing = every;
        passing.extent = false;
        const std::string path = (dir.path() / "list.txt").string();
        const Result<PointDensity> all = BinPointFile(path, SmallView(), every, NoProgress());
        const Result<PointDensity> some = BinPointFile(path, SmallView(), passing, NoProgress());
        ASSERT_TRUE(all.ok());
        ASSERT_TRUE(some.ok());
        EXPECT_EQ(some->records, all->records);
        EXPECT_EQ(some->shown, all->shown);
        EXPECT_EQ(some->counts, all->counts);
        ASSERT_EQ(some->near.size(), all->near.size());
        for (std::size_t i = 0; i < all->near.size(); ++i) {
          EXPECT_EQ(some->near[i].name, all->near[i].name);
          EXPECT_EQ(some->near[i].at, all->near[i].at);
        }
        // Well off the picture, among the nearest.
        EXPECT_TRUE(std::any_of(all->near.begin(), all->near.end(), [](const NamedPoint& near) {
          return near.at.x < 119.999 || near.at.x > 124.001;
        }));
        EXPECT_FALSE(all->extent.empty);
        EXPECT_TRUE(some->extent.empty);
      }
    }
  }
}

TEST(PointDensityTest, CountsPastAByteAPixel) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 70000; ++i) lines += "121.05,32.95,x\r\n";  // the top left pixel
  lines += "121.15,32.95,y\r\n";
  dir.Write("list.txt", lines);
  DensityOptions options;
  options.chunk_bytes = 4096;  // the counts of many chunks on a few threads
  options.threads = 3;
  const Result<PointDensity> density =
      BinPointFile((dir.path() / "list.txt").string(), SmallView(), options, NoProgress());
  ASSERT_TRUE(density.ok());
  EXPECT_EQ(density->counts[10], 70000u);
  EXPECT_EQ(density->counts[11], 1u);
  EXPECT_EQ(density->most, 70000u);
  EXPECT_EQ(density->shown, 70001u);
}

TEST(PointDensityTest, FailsAsTheQueryFailsOnAFile) {
  TempDir dir;
  const std::string too_long(kMaxPointLineBytes + 10, '7');
  dir.Write("long.txt", "1,2,a\n" + too_long + "\n3,4,b\n");
  dir.Write("later.txt", "1,2,a\n3,4,b\r\n5,6,c\n" + too_long + "\n3,4,b\n");
  dir.Write("empty.txt", "");
  struct Case {
    const char* name;
    ErrorCode code;
    std::uint64_t line;  // of the line too long, as the query counts it
  };
  // Whole, and in small pieces on four threads, which meet the long line in the middle.
  DensityOptions pieces;
  pieces.threads = 4;
  pieces.chunk_bytes = 4096;
  for (const DensityOptions& options : {DensityOptions{}, pieces}) {
    for (const Case& c : {Case{"missing.txt", ErrorCode::kCannotOpen, 0},
                          Case{"long.txt", ErrorCode::kLineTooLong, 2},
                          Case{"later.txt", ErrorCode::kLineTooLong, 4}}) {
      SCOPED_TRACE(std::string(c.name) + (options.threads == 4 ? " in pieces" : ""));
      const Result<PointDensity> density =
          BinPointFile((dir.path() / c.name).string(), SmallView(), options, NoProgress());
      ASSERT_FALSE(density.ok());
      EXPECT_EQ(density.error().code(), c.code);
      EXPECT_EQ(density.error().line(), c.line);
    }
  }
  const Result<PointDensity> empty =
      BinPointFile((dir.path() / "empty.txt").string(), SmallView(), {}, NoProgress());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->records, 0u);
  EXPECT_TRUE(empty->extent.empty);
}

TEST(PointDensityTest, SamplesSpreadOverTheWholeFile) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::to_string(i) + ",0,x\r\n";
  dir.Write("list.txt", lines);
  const Result<std::vector<Point>> all = SamplePointFile((dir.path() / "list.txt").string(), 5000);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 1000u);
  const Result<std::vector<Point>> some = SamplePointFile((dir.path() / "list.txt").string(), 100);
  ASSERT_TRUE(some.ok());
  EXPECT_LE(some->size(), 100u);
  EXPECT_GE(some->size(), 50u);
  EXPECT_EQ(some->front().x, 0);
  EXPECT_GT(some->back().x, 900);  // not the first hundred
}

}  // namespace
}  // namespace pointtool
