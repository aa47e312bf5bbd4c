// The K-nearest index against its former self (baseline_neighbour_index.*, which held every copy
// of a point), over the spreads hardest on it, on all cores, in one run.
//
//   spread_bench [records] [queries] [repeats] [baseline_sample] [plane|geodesic]
//       (defaults: 500000 records, 500000 queries, 3 repeats, 2000 queries for the baseline
//       where it is slow, both metrics; the geodesic on the diagonal takes minutes at the
//       default sizes)
//
// Prints the core count, then for each spread, metric and K the median build time and the
// median time of all queries on all cores (blocks of 256 taken in turn by the threads), the
// baseline and the index built and asked alternately; the index's time over the baseline's; and
// the index's build and queries together over its own on the uniform spread with the same metric
// and K. Spreads: uniform in 30 x 30 degrees; records on one diagonal with the queries 10 degrees
// across it; 99.9 % of the records copies of one point with the queries about it. On the copies
// the baseline answers only its first `baseline_sample` queries, extrapolated to all (marked *),
// as it would take minutes. Both indexes' answers are compared on every query the baseline
// answers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "neighbours/baseline_neighbour_index.h"
#include "neighbours/neighbour_index.h"
#include "platform/env.h"
#include "platform/parallel_for.h"
#include "support/stopwatch.h"

namespace pointtool {
namespace {

struct Spread {
  std::string what;
  std::vector<Point> records, queries;
  bool slow_baseline = false;  // the baseline asked a sample only
};

std::vector<Spread> MakeSpreads(std::size_t records, std::size_t queries) {
  std::mt19937_64 rng(7);
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto make = [&](std::string what, auto record, auto query) {
    Spread s{std::move(what), {}, {}};
    for (std::size_t i = 0; i < records; ++i) s.records.push_back(record(i));
    for (std::size_t i = 0; i < queries; ++i) s.queries.push_back(query());
    return s;
  };
  auto in_box = [&] { return Point{uniform(100, 130), uniform(20, 50)}; };
  std::vector<Spread> spreads;
  spreads.push_back(make("uniform", [&](std::size_t) { return in_box(); }, in_box));
  constexpr double kAcross = 10 / std::numbers::sqrt2;
  spreads.push_back(make(
      "diagonal, queries 10 deg off",
      [&](std::size_t) {
        const double t = uniform(0, 30);
        return Point{100 + t, 20 + t};
      },
      [&] {
        const double t = uniform(0, 30);
        return Point{100 + t + kAcross, 20 + t - kAcross};
      }));
  spreads.push_back(make(
      "99.9% copies of one point",
      [&](std::size_t i) { return i % 1000 == 0 ? in_box() : Point{121.5, 31.25}; },
      [&] { return Point{121.5 + uniform(-0.01, 0.01), 31.25 + uniform(-0.01, 0.01)}; }));
  spreads.back().slow_baseline = true;
  return spreads;
}

// Answers queries [0, count) on `threads` threads, keeping what each found in `found` when it
// is given; seconds taken.
template <typename Index>
double Ask(const Index& index, const std::vector<Point>& queries, std::size_t count, unsigned threads,
           std::vector<std::vector<Neighbour>>* found) {
  const auto start = Clock::now();
  ParallelFor(
      threads, count, 256, [] { return std::vector<Neighbour>(); },
      [&](std::vector<Neighbour>& out, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
          out.clear();
          index.Find(queries[i], out);
          if (found != nullptr) (*found)[i] = out;
        }
      });
  return Seconds(start);
}

struct Timing {
  double build = 0, query = 0;
};

// Builds and asks `Index` once: the build's and the queries' seconds, the latter extrapolated
// from the first `count` queries to all.
template <typename Index>
Timing Once(const Spread& s, const NeighbourOptions& options, std::size_t count, unsigned threads,
            std::vector<std::vector<Neighbour>>* found) {
  const auto start = Clock::now();
  const Index index(s.records, options, threads);
  Timing t;
  t.build = Seconds(start);
  t.query = Ask(index, s.queries, count, threads, found) * static_cast<double>(s.queries.size()) /
            static_cast<double>(count);
  return t;
}

// The records and distances of the two indexes' answers, on the queries both answered.
std::size_t Differences(const std::vector<std::vector<Neighbour>>& a, const std::vector<std::vector<Neighbour>>& b,
                        std::size_t count) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bool same = a[i].size() == b[i].size();
    for (std::size_t j = 0; same && j < a[i].size(); ++j) {
      same = a[i][j].record == b[i][j].record && a[i][j].distance_m == b[i][j].distance_m;
    }
    differ += !same;
  }
  return differ;
}

int Main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  const std::size_t queries = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500000;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::size_t sample = std::min<std::size_t>(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 2000, queries);
  const std::string only = argc > 5 ? argv[5] : "";
  const unsigned threads = CoresAvailable();
  std::printf("cores: %u; %zu records, %zu queries, median of %d\n\n", threads, records, queries, repeats);
  std::printf("%-30s %-9s %3s %9s %9s %9s %9s %7s %8s\n", "spread", "metric", "K", "base bld", "base qry", "build",
              "query", "vs base", "vs unif");
  const std::vector<Spread> spreads = MakeSpreads(records, queries);
  for (const Metric metric : {Metric::kPlane, Metric::kGeodesic}) {
    if (!only.empty() && only != (metric == Metric::kPlane ? "plane" : "geodesic")) continue;
    for (const std::size_t k : {std::size_t{1}, std::size_t{10}}) {
      const NeighbourOptions options{k, std::numeric_limits<double>::infinity(), metric};
      double uniform_total = 0;
      for (const Spread& s : spreads) {
        const std::size_t base_count = s.slow_baseline ? sample : s.queries.size();
        std::vector<double> base_build, base_query, build, query;
        std::vector<std::vector<Neighbour>> base_found(base_count), found(s.queries.size());
        for (int r = 0; r < repeats; ++r) {  // in turn, so that both see the machine alike
          const Timing b = Once<BaselineNeighbourIndex>(s, options, base_count, threads, r == 0 ? &base_found : nullptr);
          const Timing t = Once<NeighbourIndex>(s, options, s.queries.size(), threads, r == 0 ? &found : nullptr);
          base_build.push_back(b.build);
          base_query.push_back(b.query);
          build.push_back(t.build);
          query.push_back(t.query);
        }
        const double total = Median(build) + Median(query);
        if (s.what == "uniform") uniform_total = total;
        std::printf("%-30s %-9s %3zu %9.3f %8.3f%s %9.3f %9.3f %6.3fx %7.2fx\n", s.what.c_str(),
                    metric == Metric::kPlane ? "plane" : "geodesic", k, Median(base_build), Median(base_query),
                    s.slow_baseline ? "*" : " ", Median(build), Median(query),
                    total / (Median(base_build) + Median(base_query)), total / uniform_total);
        if (const std::size_t differ = Differences(base_found, found, base_count)) {
          std::fprintf(stderr, "%s: %zu of %zu answers differ from the baseline's\n", s.what.c_str(), differ, base_count);
        }
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) { return pointtool::Main(argc, argv); }
