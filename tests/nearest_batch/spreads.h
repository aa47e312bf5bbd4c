// Records and query points spread in the ways that are hardest on a spatial index: copies of one
// point, a cluster far narrower than its surroundings, points on one line, a point far from all
// others, queries far outside, coordinates whose squares near or pass the largest double, and
// records planted at equal distances from the queries.
#pragma once

#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace pointtool::testing {

struct Spread {
  std::vector<std::pair<double, double>> records;  // in file order
  std::vector<std::pair<double, double>> queries;
};

struct SpreadCase {
  const char* what;
  // About `records` records (a few more or fewer where the case plants its own), and some
  // queries for each, drawn from `rng`.
  Spread (*make)(std::mt19937& rng, int records);
};

inline void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.what; }

// Every kind, the plain uniform spread first.
const std::vector<SpreadCase>& Spreads();

// Some record of `spread` lies at a finite distance from (px, py): the query has an answer.
bool HasAnswer(const Spread& spread, double px, double py);

}  // namespace pointtool::testing
