/*
 * Builds sets of records and query points from a random generator, one builder per kind, and lists
 * the builders in a table for a test to run through. Several builders fill the records first and
 * then draw queries from them through QueriesAround, so the records must be in place before that
 * call. Each draw moves the shared generator on, so adding, dropping or reordering a draw changes
 * the points that come after it. HasAnswer tells whether a query has a record whose squared
 * distance is still a finite double.
 */
#include "spreads.h"

#include <algorithm>
#include <cmath>

namespace pointtool::testing {
namespace {

using Point = std::pair<double, double>;

double Uniform(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

int Index(std::mt19937& rng, std::size_t size) {
  // Both bounds are inclusive, hence the - 1. A size of 0 would give the range 0 to -1, which the
  // distribution does not allow, so callers pass at least 1.
  return std::uniform_int_distribution<int>(0, static_cast<int>(size) - 1)(rng);
}

// Braces evaluate from left to right, so x is drawn before y and a seed gives the same point
// whatever the order in which a compiler evaluates function arguments.
Point InBox(std::mt19937& rng) { return {Uniform(rng, 100, 130), Uniform(rng, 20, 50)}; }

// `point` at a random place among `records`.
void Insert(std::mt19937& rng, std::vector<Point>& records, Point point) {
  // The + 1 makes the end a possible place too, and lets an empty list take its first point at
  // index 0.
  records.insert(records.begin() + Index(rng, records.size() + 1), point);
}

// Queries on records, a little off them by `near` at most, and anywhere in the box.
void QueriesAround(std::mt19937& rng, Spread& spread, int count, double near) {
  for (int i = 0; i < count; ++i) {
    // The reference stays valid because only the queries grow in this loop. There must be at least
    // one record.
    const Point& r = spread.records[Index(rng, spread.records.size())];
    if (i % 3 == 0) {
      spread.queries.push_back(r);
    } else if (i % 3 == 1) {
      spread.queries.push_back({r.first + Uniform(rng, -near, near), r.second + Uniform(rng, -near, near)});
    } else {
      // This box is 5 wider on each side than the one InBox draws from, so some queries fall
      // outside the records.
      spread.queries.push_back({Uniform(rng, 95, 135), Uniform(rng, 15, 55)});
    }
  }
}

Spread UniformSpread(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) s.records.push_back(InBox(rng));
  QueriesAround(rng, s, 150, 1e-3);
  return s;
}

Spread CopiesOfOnePoint(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) {
    // One record in a thousand is a stray: of 3000, those at 7, 1007 and 2007. With 7 records or
    // fewer all are copies.
    s.records.push_back(i % 1000 == 7 ? InBox(rng) : Point{121.5, 31.5});
  }
  QueriesAround(rng, s, 120, 1e-3);
  // The first query lies exactly on the copies; the others step away from them along a diagonal,
  // still distinct at 1e-12 because doubles near 121.5 are about 1.4e-14 apart.
  for (const double d : {0.0, 1e-12, 1e-6, 0.1}) s.queries.push_back({121.5 + d, 31.5 - d});
  return s;
}

// Zeros of both signs, and offsets whose squares underflow to 0 or to a subnormal: records at
// different places that lie at one distance from a query.
Spread ZerosAndUnderflows(std::mt19937& rng, int records) {
  Spread s;
  // For instance 1e-160 squared is 1e-320, a subnormal, while 1e-162 squared is below half the
  // smallest subnormal and becomes 0, so that record seems to lie at the origin.
  const Point tiny[] = {{0.0, 0.0},   {-0.0, 0.0},   {0.0, -0.0},     {-0.0, -0.0},
                        {1e-300, 0},  {0, -1e-310},  {5e-324, 5e-324}, {1e-160, 1e-160},
                        {2e-160, 0},  {-1e-162, 0},  {3e-155, -2e-155}, {1e-200, 1e-150}};
  for (int i = 0; i < records; ++i) {
    if (i % 3 == 0) {
      s.records.push_back(tiny[Index(rng, std::size(tiny))]);
    } else {
      // The exponent is drawn evenly, not the value, so each power of ten from 1e-170 to 1e-140
      // gets its share. The squares run from 0 through the subnormals into the normal range.
      const double scale = std::pow(10.0, -Uniform(rng, 140, 170));
      s.records.push_back({Uniform(rng, -scale, scale), Uniform(rng, -scale, scale)});
    }
  }
  for (const Point& p : tiny) s.queries.push_back(p);
  for (int i = 0; i < 100; ++i) {
    const double scale = std::pow(10.0, -Uniform(rng, 140, 175));
    s.queries.push_back({Uniform(rng, -scale, scale), Uniform(rng, -scale, scale)});
  }
  return s;
}

Spread NarrowCluster(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) {
    // One record in a hundred, the first included, is scattered over the box; the rest share a
    // square 1e-6 wide.
    s.records.push_back(i % 100 == 0 ? InBox(rng)
                                     : Point{121.5 + Uniform(rng, 0, 1e-6), 31.5 + Uniform(rng, 0, 1e-6)});
  }
  QueriesAround(rng, s, 150, 1e-7);
  for (const double d : {1e-5, 1e-3, 1.0}) s.queries.push_back({121.5 - d, 31.5 + d});
  return s;
}

Spread OneLatitude(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) s.records.push_back({Uniform(rng, 100, 130), 31.25});
  QueriesAround(rng, s, 150, 1e-3);
  // The first and last of these lie beyond the ends of the line, the middle one within it.
  for (const double x : {90.0, 115.0, 140.0}) s.queries.push_back({x, 31.25});
  return s;
}

Spread OneDiagonal(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) {
    const double t = Uniform(rng, 0, 30);
    s.records.push_back({100 + t, 20 + t});
  }
  QueriesAround(rng, s, 150, 1e-3);
  // Moving 3 left and 3 up goes straight away from the diagonal: t = 10 gives (107, 33), whose
  // nearest point on the line is (110, 30). For -5 and 40 that point lies past the ends.
  for (const double t : {-5.0, 0.0, 10.0, 30.0, 40.0}) s.queries.push_back({100 + t - 3, 20 + t + 3});
  return s;
}

Spread FarRecords(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) s.records.push_back(InBox(rng));
  const Point far[] = {{1e99, 31}, {-1e99, -1e99}, {121, 1e99}, {1e99, 1e99}};
  // Random places keep the far records from all standing at the end of the file order.
  for (const Point& p : far) Insert(rng, s.records, p);
  QueriesAround(rng, s, 120, 1e-3);
  // Doubles near 1e99 are about 1e83 apart, so adding 1e84 still moves the second query off its
  // record. Squares near 1e198 remain finite.
  for (const Point& q : {Point{1e99, 30}, Point{-1e99, -1e99 + 1e84}, Point{0, 1e99}, Point{1e98, 0},
                         Point{5e98, 5e98}, Point{-1e99, 0}}) {
    s.queries.push_back(q);
  }
  return s;
}

Spread FarQueries(std::mt19937& rng, int records) {
  Spread s;
  for (int i = 0; i < records; ++i) s.records.push_back(InBox(rng));
  // So far that many records round to one distance, or that every distance overflows.
  for (const Point& q : {Point{1e15, 1e15}, Point{-1e15, 1e15}, Point{1e15, -3e14}, Point{1e16, 30},
                         Point{1e18, 1e18}, Point{-1e19, 25}, Point{1e30, 1e30}, Point{1e153, 1e153},
                         Point{-1e154, 0}, Point{1e155, 1e155}, Point{1e300, -1e300},
                         Point{200, 60}, Point{0, 0}, Point{-500, 30}}) {
    s.queries.push_back(q);
  }
  for (int i = 0; i < 100; ++i) {
    // An even exponent spreads the radii over all sizes from 1e3 to 1e20; an even radius would
    // leave nearly all of them near the top.
    const double r = std::pow(10.0, Uniform(rng, 3, 20));
    const double a = Uniform(rng, 0, 6.283185307179586);
    s.queries.push_back({115 + r * std::cos(a), 35 + r * std::sin(a)});
  }
  return s;
}

// Coordinates around `scale`, where squared differences near or pass the largest double, and
// a few ordinary records.
Spread Huge(std::mt19937& rng, int records, double scale) {
  Spread s;
  for (int i = 0; i < records; ++i) {
    if (i % 10 == 0) {
      s.records.push_back(InBox(rng));
    } else {
      // 3 and 4 have no common factor, so all four pairs of signs occur: i = 12 gives (+, +), 3
      // (+, -), 4 (-, +) and 1 (-, -).
      const double sx = i % 3 == 0 ? 1 : -1, sy = i % 4 == 0 ? 1 : -1;
      // At scale 1e154, records in one quadrant differ by at most 0.8e154 a side, and the sum of
      // squares stays finite; across quadrants a difference can reach 2.6e154, whose square
      // overflows.
      s.records.push_back({sx * scale * Uniform(rng, 0.5, 1.3), sy * scale * Uniform(rng, 0.5, 1.3)});
    }
  }
  for (int i = 0; i < 120; ++i) {
    const Point& r = s.records[Index(rng, s.records.size())];
    // The offset is relative to the record, from its whole size down to 1e-16 of it, where adding
    // it may no longer change the coordinate.
    const double off = std::fabs(r.first) * std::pow(10.0, -Uniform(rng, 0, 16));
    s.queries.push_back({r.first + Uniform(rng, -off, off), r.second + Uniform(rng, -off, off)});
  }
  for (const Point& q : {Point{0, 0}, Point{scale, scale}, Point{-scale, 0}, Point{1.3 * scale, -1.3 * scale},
                         Point{scale * 1e4, scale}}) {
    // Multiplying by 1e4 reaches infinity for scales above about 1.8e304; such a query is dropped.
    if (std::isfinite(q.first) && std::isfinite(q.second)) s.queries.push_back(q);
  }
  return s;
}

// The table holds plain function pointers without a scale, so each scale needs its own function.
Spread Near1e154(std::mt19937& rng, int records) { return Huge(rng, records, 1e154); }
Spread Near1e300(std::mt19937& rng, int records) { return Huge(rng, records, 1e300); }

// Around each query, records at one distance: offsets (3, 4), (5, 0) and their turns, exact in
// integers; and, at scales from 2^-500 to 2^500, records whose squared distances differ but
// whose distances round to one double, beside one just beyond that rounding.
Spread PlantedTies(std::mt19937& rng, int records) {
  Spread s;
  std::vector<Point> group;
  const int offsets[][2] = {{3, 4}, {4, 3}, {5, 0}, {0, 5}, {-3, 4}, {-4, -3}, {-5, 0}, {0, -5},
                            {3, -4}, {-4, 3}};
  const int scales[] = {-500, -60, -20, 0, 20, 60, 400, 510};
  // With an offset of 1 along the other axis, the squared distance is 1 + 2^-52 and its root
  // rounds to 1. With kBeyond it is 1 + 2^-50, whose root rounds to 1 + 2^-51.
  constexpr double kTie = 0x1p-26;   // the square of the offset is one unit in the last place
  constexpr double kBeyond = 0x1p-25;  // four units: a distance one unit larger
  // Groups go in whole, so the count may pass `records`: for 20, groups of 10, 7 and 10 make 27.
  for (int g = 0; static_cast<int>(s.records.size()) < records; ++g) {
    group.clear();
    if (g % 2 == 0) {
      const double a = 100 + Index(rng, 31), b = 20 + Index(rng, 31);
      for (const auto& o : offsets) group.push_back({a + o[0], b + o[1]});
      s.queries.push_back({a, b});
    } else {
      const double scale = std::ldexp(1.0, scales[Index(rng, std::size(scales))]);
      // Centres are multiples of 4 from -1000 to 996. They are small enough that adding kTie is
      // exact, and a power of two then scales them without rounding.
      const double a = 4 * (Index(rng, 500) - 250), b = 4 * (Index(rng, 500) - 250);
      // Five of these seven lie at a rounded distance of one `scale` from the centre; the two with
      // kBeyond lie just farther.
      group = {{(a + 1) * scale, b * scale},          {(a + 1) * scale, (b + kTie) * scale},
               {(a + 1) * scale, (b + kBeyond) * scale}, {(a - 1) * scale, (b - kTie) * scale},
               {(a + kTie) * scale, (b + 1) * scale},  {a * scale, (b - 1) * scale},
               {(a - kBeyond) * scale, (b - 1) * scale}};
      s.queries.push_back({a * scale, b * scale});
    }
    s.records.insert(s.records.end(), group.begin(), group.end());
  }
  // Mixes the groups, so that tied records stand apart and in no fixed order in the file.
  std::shuffle(s.records.begin(), s.records.end(), rng);
  return s;
}

}  // namespace

const std::vector<SpreadCase>& Spreads() {
  static const std::vector<SpreadCase> cases = {
      {"uniform", UniformSpread},
      {"copies of one point", CopiesOfOnePoint},
      {"zeros and underflows", ZerosAndUnderflows},
      {"cluster within 1e-6", NarrowCluster},
      {"one latitude", OneLatitude},
      {"one diagonal", OneDiagonal},
      {"records at 1e99", FarRecords},
      {"queries far outside", FarQueries},
      {"coordinates near 1e154", Near1e154},
      {"coordinates near 1e300", Near1e300},
      {"planted ties", PlantedTies},
  };
  return cases;
}

bool HasAnswer(const Spread& spread, double px, double py) {
  return std::any_of(spread.records.begin(), spread.records.end(), [&](const Point& r) {
    // An overflowing sum is infinite and does not count, as for an ordinary record and the query
    // (1e155, 1e155). Without records the result is false.
    const double dx = px - r.first, dy = py - r.second;
    return std::isfinite(dx * dx + dy * dy);
  });
}

}  // namespace pointtool::testing
