// The batch query's index alone, built over records spread in the ways hardest on an index and
// asked the nearest record of every query point on every core, as the batch asks it.
//
//   nearest_index_bench [records] [queries] [repeats] [grid_sample]
//       (defaults: 1000000 records, 1000000 queries, 3 repeats, 2000 queries for the grid)
//
// Prints the core count, then for each spread the median build time on all cores, the median
// time of all queries as the batch answers them (ordered by where their searches start, the
// ordering included), of all queries in file order as the batch answered them before ("file
// ord", for comparison only), the sum of the build and the first and its ratio to the uniform
// spread's in the same run, and per
// record given the heap the index holds once built ("held") and the most heap while it is
// built, the records given among it ("peak"). The grid of cells that the index replaced
// (grid_index.*, kept here as the baseline) is built and asked alternately with it: in full on
// the uniform spread, and on every other spread over its first `grid_sample` queries only,
// extrapolated to all of them, as on some it takes minutes to hours. The two indexes' answers are
// compared on every query the grid answers.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "nearest_batch/grid_index.h"
#include "platform/env.h"
#include "platform/parallel_for.h"
#include "nearest_batch/point_index.h"
#include "nearest_batch/query_order.h"

// The heap in use and its peak, counted in every allocation of this program.
namespace {
std::atomic<std::size_t> heap_now{0}, heap_peak{0};

void* Allocate(std::size_t size, std::size_t align = alignof(std::max_align_t)) {
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size == 0 ? 1 : size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = heap_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  heap_now.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void* operator new(std::size_t size, std::align_val_t align) { return Allocate(size, static_cast<std::size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return Allocate(size, static_cast<std::size_t>(align)); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace pointtool {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Point {
  double x, y;
};

struct Spread {
  const char* what;
  std::vector<TablePoint> records;
  std::vector<Point> queries;
};

// The spreads, each of `records` records and `queries` queries from one seed.
std::vector<Spread> Spreads(std::size_t records, std::size_t queries) {
  std::mt19937_64 rng(1);
  auto uniform = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  auto make = [&](const char* what, const std::function<Point(std::size_t)>& record,
                  const std::function<Point()>& query) {
    Spread s{what, {}, {}};
    s.records.reserve(records);
    for (std::size_t i = 0; i < records; ++i) {
      const Point p = record(i);
      s.records.push_back({p.x, p.y, i * 40});
    }
    s.queries.reserve(queries);
    for (std::size_t i = 0; i < queries; ++i) s.queries.push_back(query());
    return s;
  };
  auto in_box = [&] { return Point{uniform(100, 130), uniform(20, 50)}; };
  std::vector<Spread> spreads;
  spreads.push_back(make("uniform", [&](std::size_t) { return in_box(); }, in_box));
  spreads.push_back(make(
      "99.9% copies of one point",
      [&](std::size_t i) { return i % 1000 == 0 ? in_box() : Point{121.5, 31.5}; },
      [&] { return Point{121.5 + uniform(-0.01, 0.01), 31.5 + uniform(-0.01, 0.01)}; }));
  spreads.push_back(make(
      "cluster within 1e-6",
      [&](std::size_t) { return Point{121.5 + uniform(0, 1e-6), 31.5 + uniform(0, 1e-6)}; },
      [&] { return Point{121.5 + uniform(-1e-6, 2e-6), 31.5 + uniform(-1e-6, 2e-6)}; }));
  spreads.push_back(make(
      "one diagonal",
      [&](std::size_t) {
        const double t = uniform(0, 30);
        return Point{100 + t, 20 + t};
      },
      [&] {
        const double t = uniform(0, 30), off = uniform(-0.01, 0.01);
        return Point{100 + t + off, 20 + t - off};
      }));
  spreads.push_back(make(
      "one latitude", [&](std::size_t) { return Point{uniform(100, 130), 31.25}; },
      [&] { return Point{uniform(100, 130), 31.25 + uniform(-0.01, 0.01)}; }));
  spreads.push_back(make(
      "uniform, two at +-1e99",
      [&](std::size_t i) {
        return i == records / 3 ? Point{1e99, 1e99} : i == records / 2 ? Point{-1e99, -1e99} : in_box();
      },
      in_box));
  spreads.push_back(make("queries 1e15 outside", [&](std::size_t) { return in_box(); }, [&] {
    const double a = uniform(0, 6.283185307179586);
    return Point{115 + 1e15 * std::cos(a), 35 + 1e15 * std::sin(a)};
  }));
  return spreads;
}

struct Timing {
  double build = 0, query = 0, file_order = 0;
  std::size_t held = 0, peak = 0;  // bytes
  std::vector<std::uint64_t> answers;  // the offsets of the records found, or kNoAnswer
};

constexpr std::uint64_t kNoAnswer = ~std::uint64_t{0};

// Builds an index of type Index over a copy of the records and answers the first `count`
// queries on `threads` threads, in steps of 4096 queries as the batch took them (fewer when
// that leaves threads idle): in file order, and for a PointIndex also as the batch now answers
// them, in the order of where their searches start (the ordering timed with them), in steps of
// 256.
template <typename Index>
Timing Run(const Spread& s, std::size_t count, unsigned threads) {
  Timing t;
  std::vector<TablePoint> records = s.records;
  const std::size_t before = heap_now.load();
  heap_peak.store(before);
  auto start = Clock::now();
  const Index index(std::move(records), threads);
  t.build = Seconds(start);
  t.held = heap_now.load() - before + s.records.size() * sizeof(TablePoint);  // less the copy
  t.peak = heap_peak.load() - before + s.records.size() * sizeof(TablePoint);
  std::vector<std::uint32_t> winners(count);
  if constexpr (std::is_same_v<Index, PointIndex>) {  // first, as in the batch, right after the build
    std::vector<TablePoint> queries(count);
    for (std::size_t i = 0; i < count; ++i) queries[i] = {s.queries[i].x, s.queries[i].y, 0};
    std::vector<std::uint32_t> order;
    start = Clock::now();
    if (OrderBySpace(index, queries, 0, count, threads, NoProgress(), winners, order)) std::abort();
    ParallelFor(threads, count, 256, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        if (k + 8 < last) {  // as the batch fetches the points and answers ahead
          __builtin_prefetch(&queries[order[k + 8]]);
          __builtin_prefetch(&winners[order[k + 8]], 1);
        }
        const std::uint32_t i = order[k];
        winners[i] = index.Nearest(queries[i].x, queries[i].y);
      }
    });
    t.query = Seconds(start);
  }
  std::vector<std::uint32_t> in_file_order(count);
  start = Clock::now();
  const std::size_t step = std::min<std::size_t>(4096, count / (threads * std::size_t{8}) + 1);
  ParallelFor(threads, count, step, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) in_file_order[i] = index.Nearest(s.queries[i].x, s.queries[i].y);
  });
  t.file_order = Seconds(start);
  if constexpr (std::is_same_v<Index, PointIndex>) {
    if (in_file_order != winners) std::abort();  // the order changes no answer
  } else {
    t.query = t.file_order;
    winners = std::move(in_file_order);
  }
  for (const std::uint32_t w : winners) t.answers.push_back(w == Index::kNone ? kNoAnswer : index.point(w).offset);
  return t;
}

int Main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::size_t queries = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::size_t sample = std::min<std::size_t>(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 2000, queries);
  const unsigned threads = CoresAvailable();
  std::printf("cores %u (hardware_concurrency %u), %zu records, %zu queries, %d repeats, medians\n",
              threads, std::thread::hardware_concurrency(), records, queries, repeats);
  const std::vector<Spread> spreads = Spreads(records, queries);
  std::printf("%-26s %9s %9s %9s %9s %7s %8s %8s | %-s\n", "spread", "build s", "query s", "file ord", "sum s",
              "/unif", "held B/r", "peak B/r", "old grid: build s, query s (x/unif)");
  double uniform_sum = 0, grid_uniform_sum = 0;
  for (const Spread& s : spreads) {
    const bool uniform = &s == &spreads.front();
    std::vector<double> build, query, file_order, grid_build, grid_query;
    Timing t;
    bool answers_match = true;
    for (int r = 0; r < repeats; ++r) {
      t = Run<PointIndex>(s, queries, threads);
      build.push_back(t.build);
      query.push_back(t.query);
      file_order.push_back(t.file_order);
      // The grid alternately, in full on the uniform spread only.
      const std::size_t grid_count = uniform ? queries : sample;
      if (uniform || r == 0) {
        const Timing g = Run<GridIndex>(s, grid_count, threads);
        grid_build.push_back(g.build);
        grid_query.push_back(g.query * static_cast<double>(queries) / static_cast<double>(grid_count));
        answers_match = answers_match && std::equal(g.answers.begin(), g.answers.end(), t.answers.begin());
      }
    }
    const double sum = Median(build) + Median(query);
    if (uniform) uniform_sum = sum;
    const double grid_sum = Median(grid_build) + Median(grid_query);
    if (uniform) grid_uniform_sum = grid_sum;
    std::printf("%-26s %9.4f %9.4f %9.4f %9.4f %7.2f %8.1f %8.1f | %8.4f %10.4f%s (%.0fx)%s\n", s.what,
                Median(build), Median(query), Median(file_order), sum, sum / uniform_sum,
                static_cast<double>(t.held) / records, static_cast<double>(t.peak) / records,
                Median(grid_build), Median(grid_query), uniform ? "" : " extrapolated",
                grid_sum / grid_uniform_sum, answers_match ? "" : "  ANSWERS DIFFER");
  }
  std::printf("uniform: index %.4f s against the old grid's %.4f s (%.2fx)\n", uniform_sum,
              grid_uniform_sum, uniform_sum / grid_uniform_sum);
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) { return pointtool::Main(argc, argv); }
