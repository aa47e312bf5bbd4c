// The K nearest records on the WGS84 ellipsoid: distances and azimuths against GeographicLib's
// own GeodSolve tool, the nearest against every record tried in turn over world-wide and
// clustered files, and the compass word of an azimuth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "neighbours/neighbour_index.h"
#include "neighbours_test_util.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::Describe;
using testing::EveryRecord;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Neighbour> FindAll(const NeighbourIndex& index, Point p) {
  std::vector<Neighbour> out;
  index.Find(p, out);
  return out;
}

// The angle from a to b, in degrees, the shorter way round.
double AngleBetween(double a, double b) {
  // Takes out whole turns first, so -90 and 270 differ by 0, and 359.9999 and 0.0001 by 0.0002
  // rather than 359.9998.
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360 - d);
}

// Latitude comes first here, as GeodSolve reads it, while Point takes longitude first; the test
// swaps them when it builds its points.
struct Pair {
  const char* what;
  double lat1, lon1, lat2, lon2;
};

// Some pairs have more than one shortest path, such as pole to pole or opposite points of the
// equator. There the index must choose the same azimuth as GeodSolve, not just a valid one.
const Pair kPairs[] = {
    {"short in a city", 31.23, 121.47, 31.2301, 121.4702},
    {"along the equator", 0, 0, 0, 1},
    {"across the antimeridian", 10, 179.99, 10, -179.99},
    {"across the antimeridian southwards", -45, -179.5, -45.1, 179.7},
    {"antipodal on the equator", 0, 0, 0, 180},
    {"antipodal off the equator", 30, 40, -30, -140},
    {"near antipodal", 0, 0, 0.5, 179.5},
    {"near antipodal and short of the equator", -30, 0, 29.9, 179.8},
    {"from the north pole", 90, 0, 89, 45},
    {"to the south pole", -89.5, -120, -90, 0},
    {"pole to pole", 90, 10, -90, 33},
    {"over the north pole", 89.9999, 0, 89.9999, 180},
    {"the same point", 12.5, 34.25, 12.5, 34.25},
    {"the north pole at two longitudes", 90, 0, 90, 123},
};

TEST(GeodesicNeighboursTest, DistancesAndAzimuthsAreThoseOfGeodSolve) {
  const testing::TempDir dir;
  std::string input;
  for (const Pair& pair : kPairs) {
    char line[200];
    // 17 significant digits bring back the same double when read, so both sides solve exactly the
    // same problem.
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g\n", pair.lat1, pair.lon1, pair.lat2, pair.lon2);
    input += line;
  }
  dir.Write("pairs.txt", input);
  // -i: the inverse problem, lat1 lon1 lat2 lon2 in, azi1 azi2 s12 out; -p 9: nanometres.
  const std::string command = "GeodSolve -i -p 9 --input-file '" + (dir.path() / "pairs.txt").string() + "'";
  // The command runs through a shell, hence the quotes around the path. A missing GeodSolve does
  // not show here, since the shell itself still starts; it shows in the exit status that pclose
  // returns.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // Reads up to the end of the output before closing, so that the tool is not cut off while it
  // still writes.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << command << " (from geographiclib-tools)";

  std::istringstream lines(output);
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.what);
    double azi1 = 0, azi2 = 0, s12 = 0;
    // Results come in the order of kPairs, three numbers for each pair. A failed read has to end
    // the test, because the pairs after it would have nothing to compare with. azi2 is read only
    // to reach s12.
    ASSERT_TRUE(lines >> azi1 >> azi2 >> s12);
    // The second point is the only record and there is no limit, so the nearest record is the
    // other end of the pair.
    const NeighbourIndex index({{pair.lon2, pair.lat2}}, {1, kInf, Metric::kGeodesic});
    const std::vector<Neighbour> got = FindAll(index, {pair.lon1, pair.lat1});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].distance_m, s12, 1e-6);
    // Holds for the same point given twice and for the pole under two longitudes. No azimuth has a
    // meaning there, so the bearing must be NaN and the distance exactly 0, not just close to it.
    if (s12 == 0) {
      EXPECT_EQ(got[0].distance_m, 0);
      EXPECT_TRUE(std::isnan(got[0].bearing_deg));
      EXPECT_EQ(got[0].direction, Direction::kNone);
    } else {
      // GeodSolve gives azimuths from -180 to 180 and the index from 0 up to but not including
      // 360, so the two are compared as angles, not as numbers.
      EXPECT_GE(got[0].bearing_deg, 0);
      EXPECT_LT(got[0].bearing_deg, 360);
      EXPECT_LE(AngleBetween(got[0].bearing_deg, azi1), 1e-9) << "GeodSolve's azimuth " << azi1;
    }
  }
}

// How the records of a file lie: about `count` of them, drawn from `rng`, and the query points.
struct FileCase {
  const char* what;
  Point (*point)(std::mt19937& rng);
  // Used where a case leaves the count out.
  int count = 2000;
};

double Uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Latitudes are drawn evenly in degrees, not by area, so the world-wide records crowd towards the
// poles.
const FileCase kFiles[] = {
    {"world wide", [](std::mt19937& rng) { return Point{Uniform(rng, -180, 180), Uniform(rng, -90, 90)}; }},
    {"one city", [](std::mt19937& rng) { return Point{121.4 + Uniform(rng, 0, 0.05), 31.2 + Uniform(rng, 0, 0.05)}; }},
    {"about the north pole",
     [](std::mt19937& rng) { return Point{Uniform(rng, -180, 180), 90 - std::abs(Uniform(rng, -0.5, 0.5))}; }},
    {"about the antimeridian",
     [](std::mt19937& rng) {
       const double lon = 179.8 + Uniform(rng, 0, 0.4);
       // Brings longitudes past 180 back into range: 180.1 becomes -179.9. Near neighbours then
       // often have longitudes almost 360 apart.
       return Point{lon > 180 ? lon - 360 : lon, Uniform(rng, -1, 1)};
     }},
    {"a few thousand kilometres apart",
     [](std::mt19937& rng) { return Point{Uniform(rng, -180, 180), Uniform(rng, -90, 90)}; }, 40},
    {"few points with copies",
     [](std::mt19937& rng) {
       // Five latitudes and seven longitudes make 35 coordinate pairs for 2000 records, so each
       // has dozens of copies. Longitudes -180 and 180 name the same meridian, so records with
       // different coordinates can also lie at distance 0 from each other.
       const double lat = std::uniform_int_distribution<int>(-2, 2)(rng) * 30.0;
       return Point{std::uniform_int_distribution<int>(-3, 3)(rng) * 60.0, lat};
     }},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class GeodesicFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(GeodesicFileTest, MatchesEveryRecord) {
  // A fixed seed gives the same points on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::vector<Point> records;
  for (int i = 0; i < GetParam().count; ++i) records.push_back(GetParam().point(rng));
  // Queries from the same spread, a few on records themselves.
  std::vector<Point> queries;
  // Queries 0, 10, 20 and so on lie on records. The remainder keeps the index within the file of
  // 40 records, where query 110 takes record 30.
  for (int i = 0; i < 120; ++i) queries.push_back(i % 10 == 0 ? records[i % records.size()] : GetParam().point(rng));
  for (const std::size_t k : {1u, 3u, 12u}) {
    const NeighbourIndex unlimited(records, {k, kInf, Metric::kGeodesic}, 3);
    for (std::size_t q = 0; q < queries.size(); ++q) {
      const Point p = queries[q];
      // Hexadecimal floats show the query exactly, so a failing one can be tried again to the last
      // bit.
      SCOPED_TRACE(::testing::Message() << std::hexfloat << "k " << k << " query " << p.x << "," << p.y);
      const std::vector<Neighbour> all = FindAll(unlimited, p);
      // The texts hold the record numbers and every bit of the distances, so there is no
      // tolerance: the index must reproduce GeographicLib's distance and the file order of ties.
      // Bearings are not compared.
      ASSERT_EQ(Describe(all), Describe(EveryRecord(records, p, {k, kInf, Metric::kGeodesic})));
      // The limits below need a new index each, so only every sixth query tries them.
      if (q % 6 != 0 || all.empty()) continue;
      // A limit exactly at a distance found, and one between.
      for (const double limit : {all[all.size() / 2].distance_m, all[0].distance_m * 1.5}) {
        // The limit is inclusive, so a record exactly at it must stay. With k = 12 and a full
        // answer it is the seventh distance. For a query on a record, 1.5 times the first distance
        // is 0, and only the records at that very place may remain.
        const NeighbourOptions limited{k, limit, Metric::kGeodesic};
        ASSERT_EQ(Describe(FindAll(NeighbourIndex(records, limited), p)), Describe(EveryRecord(records, p, limited)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GeodesicFileTest, ::testing::ValuesIn(kFiles), testing::NameByWhat());

TEST(GeodesicNeighboursTest, NeverFindsRecordsOffTheEarth) {
  const std::vector<Point> records = {{0, 90.5}, {kNaN, 0}, {1, 1}, {0, -91}, {0, kInf}, {2, 2}, {0, 90}};
  const NeighbourIndex index(records, {10, kInf, Metric::kGeodesic});
  // Left are (1, 1), (2, 2) and the pole: a latitude of exactly 90 still counts, while 90.5, -91,
  // NaN and infinity do not.
  EXPECT_EQ(index.size(), 3u);
  std::vector<std::uint32_t> found;
  for (const Neighbour& n : FindAll(index, {0, 89})) found.push_back(n.record);
  // The numbers are places in the list as given, not among the records kept. From latitude 89 the
  // pole is 1 degree away, (2, 2) about 87 and (1, 1) about 88.
  EXPECT_EQ(found, (std::vector<std::uint32_t>{6, 5, 2}));
}

TEST(GeodesicNeighboursTest, CountsCopiesAndCutsTiesInFileOrder) {
  // Four records at one place, and two mirrored across the query's meridian at equal distance.
  const std::vector<Point> records = {{10, 11}, {5, 5}, {-10, 11}, {5, 5}, {5, 5}, {5, 5}};
  const NeighbourIndex index(records, {5, kInf, Metric::kGeodesic});
  std::vector<std::uint32_t> found;
  for (const Neighbour& n : FindAll(index, {0, 10})) found.push_back(n.record);
  // The four copies at (5, 5) are nearest, at about 780 km, in file order. The fifth place falls
  // on the tie at about 1100 km between records 0 and 2, and the earlier one takes it.
  EXPECT_EQ(found, (std::vector<std::uint32_t>{1, 3, 4, 5, 0}));
  // Room for all six shows that the two mirrored records really tie to the last bit; otherwise the
  // cut above would prove nothing about ties.
  const std::vector<Neighbour> mirrored = FindAll(NeighbourIndex(records, {6, kInf, Metric::kGeodesic}), {0, 10});
  ASSERT_EQ(mirrored.size(), 6u);
  EXPECT_EQ(mirrored[4].distance_m, mirrored[5].distance_m);
  EXPECT_EQ(mirrored[4].record, 0u);
  EXPECT_EQ(mirrored[5].record, 2u);
}

TEST(GeodesicNeighboursTest, NamesTheDirectionOfTheAzimuth) {
  const Point p{0, 0};
  const std::vector<Point> records = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 0}};
  const NeighbourIndex index(records, {1, kInf, Metric::kGeodesic});
  struct Want {
    Point to;
    double bearing;
    Direction direction;
  };
  for (const Want& want : {Want{{0, 1}, 0, Direction::kNorth}, Want{{1, 0}, 90, Direction::kEast},
                           Want{{0, -1}, 180, Direction::kSouth}, Want{{-1, 0}, 270, Direction::kWest}}) {
    // Each direction gets an index of its own, because in the one over all five records the record
    // at p itself would be the nearest every time.
    const std::vector<Neighbour> got = FindAll(NeighbourIndex({want.to}, {1, kInf, Metric::kGeodesic}), p);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].bearing_deg, want.bearing, 1e-9);
    EXPECT_EQ(got[0].direction, want.direction);
  }
  const std::vector<Neighbour> on_p = FindAll(index, p);
  ASSERT_EQ(on_p.size(), 1u);
  // Record 4 lies on the query, so it comes before the four others, which are about 111 km away.
  EXPECT_EQ(on_p[0].record, 4u);
  EXPECT_EQ(on_p[0].distance_m, 0);
  EXPECT_TRUE(std::isnan(on_p[0].bearing_deg));
  EXPECT_EQ(on_p[0].direction, Direction::kNone);
}

struct WordCase {
  double bearing, distance;
  Direction want;
};

class DirectionOfBearingTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(DirectionOfBearingTest, GivesTheWordOfTheQuarter) {
  EXPECT_EQ(DirectionOfBearing(GetParam().bearing, GetParam().distance), GetParam().want);
}

// A bearing exactly on a diagonal belongs to neither quarter, and the very next double above 45 is
// already east, so the bounds have no tolerance. North runs through 0, from above 315 to below 45.
// A distance of 0 gives no direction even with a valid bearing of 90, and neither does a NaN
// bearing.
INSTANTIATE_TEST_SUITE_P(
    Bearings, DirectionOfBearingTest,
    ::testing::Values(WordCase{0, 1, Direction::kNorth}, WordCase{44.999999, 1, Direction::kNorth},
                      WordCase{45, 1, Direction::kNone}, WordCase{std::nextafter(45.0, 90.0), 1, Direction::kEast},
                      WordCase{134.9, 1, Direction::kEast}, WordCase{135, 1, Direction::kNone},
                      WordCase{135.1, 1, Direction::kSouth}, WordCase{224.9, 1, Direction::kSouth},
                      WordCase{225, 1, Direction::kNone}, WordCase{225.1, 1, Direction::kWest},
                      WordCase{314.9, 1, Direction::kWest}, WordCase{315, 1, Direction::kNone},
                      WordCase{315.1, 1, Direction::kNorth}, WordCase{359.9, 1, Direction::kNorth},
                      WordCase{90, 0, Direction::kNone}, WordCase{kNaN, 1, Direction::kNone}));

}  // namespace
}  // namespace pointtool
