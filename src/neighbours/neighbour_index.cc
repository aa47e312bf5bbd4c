#include "neighbours/neighbour_index.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include "geometry/metres_per_degree.h"
#include "platform/parallel_for.h"
#include "spatial/copies.h"
#include "spatial/gathering.h"
#include "spatial/kd_tree.h"
#include "spatial/metrics.h"
#include "spatial/start_table.h"

namespace pointtool {
namespace {

using spatial::ChordSquares;
using spatial::CopyGroups;
using spatial::PlaneSquares;
using spatial::ToSpace;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr double kTiny = 4 * std::numeric_limits<double>::denorm_min();
// What the trees keep of each distinct point beside its coordinates: its first record in the
// file, and its group of copies, or kOnce for a point of one record, which most are: then the
// one read answers everything about the point's records.
struct Held {
  static constexpr std::uint32_t kOnce = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t record;
  std::uint32_t group;
};

// The distinct points of the records as the plane tree holds them, in the tree's order.
struct PlaneStore {
  using Coord = double;
  static constexpr int kDims = 2;
  Point* points = nullptr;
  Held* held = nullptr;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  double at(std::size_t i, int d) const { return d == 0 ? points[i].x : points[i].y; }
  void swap(std::size_t i, std::size_t j) {
    std::swap(points[i], points[j]);
    std::swap(held[i], held[j]);
  }
};

// The distinct points' places on the ellipsoid (earth-centred x, y, z in metres, as floats), in
// the geodesic tree's order.
struct SpaceStore {
  using Coord = float;
  static constexpr int kDims = 3;
  float* xyz = nullptr;
  Held* held = nullptr;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  float at(std::size_t i, int d) const { return xyz[3 * i + static_cast<std::size_t>(d)]; }
  void swap(std::size_t i, std::size_t j) {
    std::swap_ranges(xyz + 3 * i, xyz + 3 * i + 3, xyz + 3 * j);
    std::swap(held[i], held[j]);
  }
};

// Points per leaf of the trees: 8 to 32 answer about equally fast, for one neighbour or ten.
constexpr std::size_t kLeafPoints = 16;

using PlaneTree = spatial::Tree<PlaneStore>;
using SpaceTree = spatial::Tree<SpaceStore>;

// A record that may be among the answers: its distance by which they are ordered (the plane's
// degree distance, or the geodesic's metres), its index in the file, its place in the tree, and
// the geodesic's azimuth.
struct Candidate {
  double key;
  std::uint32_t record;
  std::uint32_t slot;
  double azimuth;
};

// Nearer first, the earlier in the file on a tie.
constexpr auto Before = [](const Candidate& a, const Candidate& b) {
  return a.key < b.key || (a.key == b.key && a.record < b.record);
};

// Keeps in `best`, a max-heap by Before, the k first by Before of those offered.
void Keep(std::vector<Candidate>& best, std::size_t k, const Candidate& c) {
  if (best.size() == k) {
    if (!Before(c, best.front())) return;
    std::pop_heap(best.begin(), best.end(), Before);
    best.back() = c;
  } else {
    best.push_back(c);
  }
  std::push_heap(best.begin(), best.end(), Before);
}

// What one thread reuses from query to query.
struct Scratch {
  std::vector<double> least;
  std::vector<std::pair<std::uint32_t, double>> hits;
  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> known;
};

Scratch& ThreadScratch() {
  static thread_local Scratch scratch;
  return scratch;
}

double Bearing(double degrees) {
  if (degrees < 0) degrees += 360;
  return degrees >= 360 ? 0.0 : degrees + 0.0;  // no -0
}

}  // namespace

Direction DirectionOfBearing(double bearing_deg, double distance_m) {
  const double b = bearing_deg;
  if (distance_m == 0 || std::isnan(b)) return Direction::kNone;
  if (b > 45 && b < 135) return Direction::kEast;
  if (b > 135 && b < 225) return Direction::kSouth;
  if (b > 225 && b < 315) return Direction::kWest;
  if (b < 45 || b > 315) return Direction::kNorth;
  return Direction::kNone;
}

struct NeighbourIndex::Impl {
  NeighbourOptions options;
  std::size_t kept = 0;  // the records a query may find
  // Plane: the distinct points kept, in the tree's order. Geodesic: the records as given, in
  // file order.
  std::vector<Point> points;
  CopyGroups copies;                  // the records of each distinct point
  std::vector<Held> held;             // per distinct point, in the tree's order
  PlaneStore plane_store;
  PlaneTree plane_tree;
  std::unique_ptr<float[]> xyz;
  SpaceStore space_store;
  SpaceTree space_tree;
  spatial::StartTable starts;

  // How many records the tree's point `slot` stands for.
  // Where no point has copies, as mostly, the search reads nothing more for them.
  bool any_copies = false;

  std::size_t CopiesOf(std::size_t slot) const {
    if (!any_copies || held[slot].group == Held::kOnce) return 1;
    return copies.copies(held[slot].group);
  }
  // The records of the tree's point `slot`, in file order.
  std::span<const std::uint32_t> RecordsOf(std::size_t slot) const {
    return held[slot].group == Held::kOnce ? std::span<const std::uint32_t>(&held[slot].record, 1)
                                           : copies.records(held[slot].group);
  }
  void BuildPlane(unsigned threads);
  void BuildSpace(unsigned threads);
  // Sorts the candidates, nearest first and the earlier on a tie, and appends the first k.
  void Answer(Point p, std::vector<Candidate>& candidates, std::vector<Neighbour>& out) const;
  void FindPlane(Point p, Scratch& scratch) const;
  void FindGeodesic(Point p, Scratch& scratch) const;
};

NeighbourIndex::NeighbourIndex(std::vector<Point> records, const NeighbourOptions& options,
                               unsigned threads)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  m.points = std::move(records);
  threads = std::max(threads, 1u);
  const bool geodesic = options.metric == Metric::kGeodesic;
  auto kept = [geodesic](const Point& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && (!geodesic || std::abs(r.y) <= 90);
  };
  std::vector<std::uint32_t> ids;  // the records kept, in file order
  ids.reserve(static_cast<std::size_t>(std::count_if(m.points.begin(), m.points.end(), kept)));
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    if (kept(m.points[i])) ids.push_back(static_cast<std::uint32_t>(i));
  }
  m.kept = ids.size();
  m.copies = CopyGroups(m.points, std::move(ids), threads);
  m.any_copies = m.copies.any();
  m.held.resize(m.copies.size());
  ParallelFor(threads, m.held.size(), std::size_t{1} << 16, [&m](std::size_t first, std::size_t last) {
    for (std::size_t g = first; g < last; ++g) {
      m.held[g] = {m.copies.first(g), m.copies.copies(g) == 1 ? Held::kOnce : static_cast<std::uint32_t>(g)};
    }
  });
  if (geodesic) {
    m.BuildSpace(threads);
  } else {
    m.BuildPlane(threads);
  }
}

void NeighbourIndex::Impl::BuildPlane(unsigned threads) {
  const std::size_t count = held.size();
  // In place: the first record of point g is record g or one after it.
  if (count < points.size()) {
    for (std::size_t g = 0; g < count; ++g) points[g] = points[copies.first(g)];
    points.resize(count);
  }
  plane_store = {points.data(), held.data(), count};
  plane_tree.Build(plane_store, threads, kLeafPoints);
  starts.Build(
      count, [this](std::size_t i) -> const Point& { return points[i]; }, plane_tree.inner_nodes() + 1, threads,
      [this](Point centre) { return plane_tree.LeafToward(PlaneSquares{centre, nullptr}); });
}

void NeighbourIndex::Impl::BuildSpace(unsigned threads) {
  const std::size_t count = held.size();
  xyz.reset(new float[3 * count]);
  ParallelFor(threads, count, std::size_t{1} << 16, [this](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const Point& r = points[copies.first(i)];
      double place[3];
      ToSpace(r.y, r.x, place);
      for (int d = 0; d < 3; ++d) xyz[3 * i + d] = static_cast<float>(place[d]);
    }
  });
  space_store = {xyz.get(), held.data(), count};
  space_tree.Build(space_store, threads, kLeafPoints);
  starts.Build(
      count, [this](std::size_t i) -> const Point& { return points[held[i].record]; },
      space_tree.inner_nodes() + 1, threads, [this](Point centre) {
        ChordSquares toward{{}, nullptr};
        ToSpace(centre.y, centre.x, toward.q);
        return space_tree.LeafToward(toward);
      });
}

NeighbourIndex::~NeighbourIndex() = default;
NeighbourIndex::NeighbourIndex(NeighbourIndex&&) noexcept = default;
NeighbourIndex& NeighbourIndex::operator=(NeighbourIndex&&) noexcept = default;

const NeighbourOptions& NeighbourIndex::options() const { return impl_->options; }
std::size_t NeighbourIndex::size() const { return impl_->kept; }

void NeighbourIndex::Find(Point p, std::vector<Neighbour>& out) const {
  const Impl& m = *impl_;
  if (m.kept == 0 || m.options.k == 0 || !(m.options.max_distance_m >= 0)) return;
  Scratch& scratch = ThreadScratch();
  scratch.candidates.clear();
  if (m.options.metric == Metric::kPlane) {
    m.FindPlane(p, scratch);
  } else {
    m.FindGeodesic(p, scratch);
  }
  m.Answer(p, scratch.candidates, out);
}

bool NeighbourIndex::Reaches(Point p) const {
  const Impl& m = *impl_;
  if (m.kept == 0) return false;
  // On the ellipsoid every distance is finite.
  if (m.options.metric == Metric::kGeodesic) return true;
  bool reached = false;
  // The first record offered is enough: a bound below every distance ends the search.
  auto offer = [&reached](std::size_t, double) {
    reached = true;
    return -1.0;
  };
  m.plane_tree.Search(PlaneSquares{p, m.points.data()}, kMaxFinite, m.starts.LeafOf(p), offer);
  return reached;
}

void NeighbourIndex::Impl::Answer(Point p, std::vector<Candidate>& candidates,
                                  std::vector<Neighbour>& out) const {
  const std::size_t k = std::min(options.k, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k),
                    candidates.end(), Before);
  for (std::size_t i = 0; i < k; ++i) {
    const Candidate& c = candidates[i];
    Neighbour n;
    n.record = c.record;
    if (options.metric == Metric::kPlane) {
      const Point& r = points[c.slot];
      n.distance_m = c.key * MetresPerDegree;
      n.bearing_deg = c.key == 0 ? std::numeric_limits<double>::quiet_NaN()
                                 : Bearing(std::atan2(r.x - p.x, r.y - p.y) * (180 / std::numbers::pi));
      n.direction = c.key == 0 ? Direction::kNone : DirectionFrom(p, r);
    } else {
      n.distance_m = c.key;
      n.bearing_deg = c.key == 0 ? std::numeric_limits<double>::quiet_NaN() : Bearing(c.azimuth);
      n.direction = DirectionOfBearing(n.bearing_deg, n.distance_m);
    }
    out.push_back(n);
  }
}

// The plane: the key is the single query's distance sqrt(sq), sq = dx² + dy² in doubles, which the
// tree computes the same way, and its boxes bound exactly. Doubles of sq whose square roots are
// equal lie within a relative 2^-51 of each other, so every record whose key ties or beats a key
// with squared distance s has sq <= s (1 + 2^-50), and a little more for squares near the least
// doubles: the search gathers those about the k-th least, and their keys decide.
void NeighbourIndex::Impl::FindPlane(Point p, Scratch& scratch) const {
  const double limit = options.max_distance_m;
  // Every record within the limit has sq at most this: key * MetresPerDegree <= limit bounds key
  // by limit / MetresPerDegree within a few units in the last place, and sq by its square.
  double limit_sq = kInf;
  if (limit < kInf) {
    const double degrees = limit / MetresPerDegree;
    limit_sq = degrees * degrees * (1 + 0x1p-40) + kTiny;
  }
  // Every answer has sq at most need(s), s the k-th least sq: it is within the limit and ties or
  // beats the k-th.
  auto need = [limit_sq](double sq) { return std::min(limit_sq, sq * (1 + 0x1p-50) + kTiny); };
  scratch.least.clear();
  scratch.hits.clear();
  auto copies_of = [this](std::size_t slot) { return CopiesOf(slot); };
  spatial::Gathering<decltype(need), decltype(copies_of)> nearest{options.k,     limit_sq,      need,
                                                                  copies_of,     scratch.least, scratch.hits};
  // Fewer than k within the limit: then every record up to it.
  const double most = plane_tree.Search(PlaneSquares{p, points.data()}, limit_sq, starts.LeafOf(p), nearest);
  for (const auto& [slot, sq] : scratch.hits) {
    if (!(sq <= most && sq <= kMaxFinite)) continue;  // not an answer, or at no finite distance
    const double key = std::sqrt(sq);
    if (!(key * MetresPerDegree <= limit)) continue;
    // Of a point's copies, only the first k in the file can be answers.
    const auto records = RecordsOf(slot);
    for (std::size_t c = 0; c < std::min(records.size(), options.k); ++c) {
      scratch.candidates.push_back({key, records[c], slot, 0});
    }
  }
}

// The geodesic: the key is GeographicLib's distance on the WGS84 ellipsoid, which the tree does
// not know; it orders the records by their straight-line (chord) distance through the ellipsoid
// instead, and the chord between two points is never longer than any path between them on the
// surface, the geodesic included. So when k records lie at most B metres away along the
// geodesic, every record that can tie or beat them lies at most B away as the chord goes. The
// search gathers the k chord-nearest and every record a little beyond them; their geodesic
// distances, taken nearest chord first and only while a chord can still beat the k-th
// geodesic so far, give B (the largest of the k, or the limit when it is less); when every
// record whose chord is at most B was gathered, their geodesic distances decide, and else a
// second search gathers them all. So the answer is exactly that of trying every record, across
// the antimeridian and at the poles alike, whose points the chord treats as any others.
//
// The margins: the tree holds each point rounded to floats, at most half a unit in the last
// place (0.25 m at the Earth's radius) off in each coordinate, so a chord from the query to a
// stored point is at most 0.44 m longer than the true one; GeographicLib's distances are good to
// a few nanometres; the chord's square, computed in doubles, is off by a few units in the last
// place; so (s + 1)² (1 + 2^-40) bounds the computed square of every record s away.
void NeighbourIndex::Impl::FindGeodesic(Point p, Scratch& scratch) const {
  const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
  const std::size_t k = options.k;
  const double limit = options.max_distance_m;
  std::vector<Candidate>& best = scratch.candidates;  // a max-heap by Before, at most k
  auto reach = [](double s) { return (s + 1) * (s + 1) * (1 + 0x1p-40); };
  // The squared chord beyond which no record can be an answer now.
  auto cut = [&] { return best.size() == k ? reach(std::min(best.front().key, limit)) : reach(limit); };
  auto offer = [&](std::uint32_t slot) {
    const auto records = RecordsOf(slot);
    const Point& r = points[records[0]];
    Candidate c{0, records[0], slot, 0};
    double azi2;
    earth.Inverse(p.y, p.x, r.y, r.x, c.key, c.azimuth, azi2);
    if (!(c.key <= limit)) return;
    // The copies in file order, while they can still be among the k.
    for (const std::uint32_t record : records) {
      c.record = record;
      if (best.size() == k && !Before(c, best.front())) return;
      Keep(best, k, c);
    }
  };
  // Every gathered record, nearest chord first, while its chord can still beat the k-th; returns
  // how many of the hits, now in that order, it took.
  auto offer_hits = [&](const std::vector<std::uint32_t>* known) {
    auto& hits = scratch.hits;
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
    std::size_t taken = 0;
    for (; taken < hits.size() && hits[taken].second <= cut(); ++taken) {
      const std::uint32_t slot = hits[taken].first;
      if (known == nullptr || !std::binary_search(known->begin(), known->end(), slot)) offer(slot);
    }
    return taken;
  };
  ChordSquares chord{{}, xyz.get()};
  ToSpace(p.y, p.x, chord.q);
  // About the k chord-nearest, a search gathers records out to a few metres and a relative
  // 2^-10 beyond them, which holds the geodesic's excess over the chord but at thousands of
  // kilometres.
  auto beyond = [](double sq) {
    const double c = std::sqrt(sq);
    return (c + 3) * (c + 3) * (1 + 0x1p-10);
  };
  const std::uint32_t start = starts.LeafOf(p);
  scratch.least.clear();
  scratch.hits.clear();
  auto copies_of = [this](std::size_t slot) { return CopiesOf(slot); };
  using Gather = spatial::Gathering<decltype(beyond), decltype(copies_of)>;
  Gather nearest{k, reach(limit), beyond, copies_of, scratch.least, scratch.hits};
  const double bound = space_tree.Search(chord, reach(limit), start, nearest);
  const std::size_t taken = offer_hits(nullptr);
  const double wanted = cut();
  if (wanted <= bound) return;  // every record that can be an answer was gathered
  // A second search, out to what the k-th allows; those offered already are known.
  std::vector<std::uint32_t>& known = scratch.known;
  known.clear();
  for (std::size_t i = 0; i < taken; ++i) known.push_back(scratch.hits[i].first);
  std::sort(known.begin(), known.end());
  scratch.least.clear();
  scratch.hits.clear();
  Gather all{Gather::kAll, wanted, beyond, copies_of, scratch.least, scratch.hits};
  space_tree.Search(chord, wanted, start, all);
  offer_hits(&known);
}

}  // namespace pointtool
