// The K-nearest index against the batch query's nearest-record index, on all cores, in one run.
//
//   neighbour_bench [records] [queries] [repeats] [memory_records]
//       (defaults: 1000000 records, 1000000 queries, 3 repeats, 10000000 records for memory)
//
// Prints the core count; then for each case the build time, the median time of all queries on
// all cores (in blocks of 1024 queries taken in turn by the threads) in file order and in the
// order the batch answers them (by where the plane index starts their searches), the build and
// the latter together, and the ratio of each to the baseline: the plane K = 1 through PointIndex
// over the same records and queries.
// World-wide: longitude and latitude uniform in [-180, 180] x [-90, 90]; a city: uniform in a box
// of 0.4 x 0.4 degrees about Shanghai. Then, over `memory_records` world-wide records, the heap
// that each index holds per record once built, the records given among it, and the most the
// process held while building (peak resident size less that before the records were made).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "nearest_batch/point_index.h"
#include "nearest_batch/query_order.h"
#include "neighbours/neighbour_index.h"
#include "platform/env.h"
#include "platform/parallel_for.h"
#include "progress/progress.h"
#include "support/stopwatch.h"

namespace pointtool {
namespace {

std::size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string word;
  while (in >> word) {
    if (word == std::string(key) + ":") {
      long long kb = 0;
      in >> kb;
      return kb * 1024;
    }
  }
  return -1;
}

// Lets VmHWM start again from the present resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Files {
  std::vector<Point> records, queries;
};

Files Make(bool city, std::size_t records, std::size_t queries, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  auto point = [&] {
    if (city) return Point{121.27 + 0.4 * u(rng), 31.03 + 0.4 * u(rng)};
    return Point{-180 + 360 * u(rng), -90 + 180 * u(rng)};
  };
  Files f;
  f.records.reserve(records);
  for (std::size_t i = 0; i < records; ++i) f.records.push_back(point());
  f.queries.reserve(queries);
  for (std::size_t i = 0; i < queries; ++i) f.queries.push_back(point());
  return f;
}

std::vector<TablePoint> Table(const std::vector<Point>& points) {
  std::vector<TablePoint> table;
  table.reserve(points.size());
  for (const Point& p : points) table.push_back({p.x, p.y, table.size()});
  return table;
}

// Answers every query, in `order` (empty: file order), on `threads` threads; the median of
// `repeats` runs, in seconds. `answer(i)` answers query i and returns something to keep.
template <typename Answer>
double Time(std::size_t queries, const std::vector<std::uint32_t>& order, unsigned threads, int repeats,
            const Answer& answer) {
  std::vector<double> runs;
  std::vector<std::uint64_t> sums(threads * 8);
  for (int r = 0; r < repeats; ++r) {
    const auto start = Clock::now();
    ParallelFor(threads, queries, 1024, [&](std::size_t first, std::size_t last) {
      std::uint64_t sum = 0;
      for (std::size_t k = first; k < last; ++k) sum += answer(order.empty() ? k : order[k]);
      sums[(first / 1024) % sums.size()] += sum;
    });
    runs.push_back(Seconds(start));
  }
  return Median(runs);
}

struct Row {
  std::string what;
  double build, file_order, space_order;
};

// The build and the queries in the batch's order together, as a batch spends them.
void Print(const Row& row, const Row& base) {
  const double total = row.build + row.space_order, base_total = base.build + base.space_order;
  std::printf("%-34s %8.3f %9.3f %6.2fx %9.3f %6.2fx %9.3f %6.2fx\n", row.what.c_str(), row.build,
              row.file_order, row.file_order / base.file_order, row.space_order, row.space_order / base.space_order,
              total, total / base_total);
}

int Main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::size_t queries = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::size_t memory_records = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 10000000;
  const unsigned threads = CoresAvailable();
  std::printf("cores: %u (hardware_concurrency %u); %zu records, %zu queries, median of %d\n\n", threads,
              std::thread::hardware_concurrency(), records, queries, repeats);
  std::printf("%-34s %8s %9s %7s %9s %7s %9s %7s\n", "case", "build s", "file ord", "ratio", "space ord", "ratio",
              "build+sp", "ratio");

  for (const bool city : {false, true}) {
    const Files f = Make(city, records, queries, city ? 2 : 1);
    const char* where = city ? "city" : "world";
    // The baseline, and the batch's order of the queries, which every case uses too.
    auto start = Clock::now();
    const PointIndex plane1(Table(f.records), threads);
    Row base{std::string("plane K=1 PointIndex, ") + where, Seconds(start), 0, 0};
    std::vector<std::uint32_t> order, keys(queries);
    if (OrderBySpace(plane1, Table(f.queries), 0, queries, threads, NoProgress(), keys, order)) return 1;
    auto point_index = [&](std::size_t i) { return plane1.Nearest(f.queries[i].x, f.queries[i].y); };
    base.file_order = Time(queries, {}, threads, repeats, point_index);
    base.space_order = Time(queries, order, threads, repeats, point_index);
    Print(base, base);

    struct Case {
      const char* what;
      NeighbourOptions options;
    };
    const Case cases[] = {
        {"plane K=1", {1, std::numeric_limits<double>::infinity(), Metric::kPlane}},
        {"plane K=10", {10, std::numeric_limits<double>::infinity(), Metric::kPlane}},
        {"geodesic K=1", {1, std::numeric_limits<double>::infinity(), Metric::kGeodesic}},
        {"geodesic K=10", {10, std::numeric_limits<double>::infinity(), Metric::kGeodesic}},
    };
    for (const Case& c : cases) {
      start = Clock::now();
      const NeighbourIndex index(f.records, c.options, threads);
      Row row{std::string(c.what) + ", " + where, Seconds(start), 0, 0};
      auto answer = [&](std::size_t i) -> std::uint64_t {
        static thread_local std::vector<Neighbour> out;
        out.clear();
        index.Find(f.queries[i], out);
        return out.empty() ? 0 : out.back().record;
      };
      // The plane K = 1 must pick as the baseline does: checked on the first queries.
      if (c.options.metric == Metric::kPlane && c.options.k == 1) {
        for (std::size_t i = 0; i < std::min<std::size_t>(queries, 20000); ++i) {
          const std::uint32_t want = plane1.Nearest(f.queries[i].x, f.queries[i].y);
          if (plane1.point(want).offset != answer(i)) {
            std::fprintf(stderr, "query %zu: K=1 differs from PointIndex\n", i);
            return 1;
          }
        }
      }
      row.file_order = Time(queries, {}, threads, repeats, answer);
      row.space_order = Time(queries, order, threads, repeats, answer);
      Print(row, base);
    }
    std::printf("\n");
  }

  std::printf("memory over %zu world-wide records (bytes a record):\n", memory_records);
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    malloc_trim(0);
    const std::size_t heap_before = HeapBytes();
    ResetPeak();
    const long long rss_before = StatusBytes("VmRSS");
    std::size_t held = 0;
    {
      std::vector<Point> points = Make(false, memory_records, 0, 3).records;
      NeighbourOptions options;
      options.metric = metric;
      const auto start = Clock::now();
      const NeighbourIndex index(std::move(points), options, threads);
      const double build = Seconds(start);
      held = HeapBytes() - heap_before;
      const long long peak = StatusBytes("VmHWM") - rss_before;
      std::printf("  %-9s held %.1f, peak while building %.1f (resident), build %.2f s\n",
                  metric == Metric::kPlane ? "plane" : "geodesic", double(held) / memory_records,
                  double(peak) / memory_records, build);
    }
  }
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) { return pointtool::Main(argc, argv); }
