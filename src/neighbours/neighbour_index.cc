#include "neighbours/neighbour_index.h"

#include <GeographicLib/Geodesic.hpp>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "geometry/metres_per_degree.h"
#include "platform/parallel_for.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr double kTiny = 4 * std::numeric_limits<double>::denorm_min();
// Points per leaf of the trees. A leaf's points lie together, so scanning them costs little next
// to a step down the tree, which mostly misses the cache; 8 to 64 answer about equally fast, and
// the tree's nodes (40 bytes each, 32 in floats) take 2 bytes a record at 64 and 15 at 8.
constexpr std::size_t kLeafPoints = 64;

// The records as the plane tree reads them.
struct PlaneCloud {
  const Point* points = nullptr;
  std::size_t count = 0;
  std::size_t kdtree_get_point_count() const { return count; }
  double kdtree_get_pt(std::uint32_t i, std::size_t dim) const {
    return dim == 0 ? points[i].x : points[i].y;
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

// The records' places on the ellipsoid (earth-centred x, y, z in metres, as floats) as the
// geodesic tree reads them.
struct SpaceCloud {
  const float* xyz = nullptr;
  std::size_t count = 0;
  std::size_t kdtree_get_point_count() const { return count; }
  float kdtree_get_pt(std::uint32_t i, std::size_t dim) const { return xyz[3 * std::size_t{i} + dim]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using PlaneTree = nanoflann::KDTreeSingleIndexAdaptor<
    nanoflann::L2_Simple_Adaptor<double, PlaneCloud, double, std::uint32_t>, PlaneCloud, 2,
    std::uint32_t>;
using SpaceTree = nanoflann::KDTreeSingleIndexAdaptor<
    nanoflann::L2_Simple_Adaptor<float, SpaceCloud, float, std::uint32_t>, SpaceCloud, 3,
    std::uint32_t>;

// The point at latitude `lat` and longitude `lon` (degrees) on the WGS84 ellipsoid, height 0.
void ToSpace(double lat, double lon, double xyz[3]) {
  static const double kA = GeographicLib::Constants::WGS84_a();
  static const double kF = GeographicLib::Constants::WGS84_f();
  static const double kE2 = kF * (2 - kF);
  constexpr double kRadians = std::numbers::pi / 180;
  const double phi = lat * kRadians, lambda = lon * kRadians;
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double n = kA / std::sqrt(1 - kE2 * sp * sp);
  xyz[0] = n * cp * std::cos(lambda);
  xyz[1] = n * cp * std::sin(lambda);
  xyz[2] = n * (1 - kE2) * sp;
}

// A record that may be among the answers: its distance by which they are ordered (the plane's
// degree distance, or the geodesic's metres), its index in the file, its place in the tree, and
// the geodesic's azimuth.
struct Candidate {
  double key;
  std::uint32_t record;
  std::uint32_t slot;
  double azimuth;
};

// A result set for the tree's search that gathers, in one search, the k nearest points by the
// tree's distance and every point that lies within Bound(d) of them, d the k-th least distance
// so far: a point farther than that is passed over, and so is every cell. Bound(d) >= d, and
// never decreases with d; while fewer than k are held, the bound is `first_bound`.
template <typename Dist, typename Bound>
class NearestAndAbout {
 public:
  NearestAndAbout(std::size_t k, Dist first_bound, const Bound& bound, std::vector<Dist>& least,
                  std::vector<std::pair<std::uint32_t, Dist>>& hits)
      : k_(k), bound_(first_bound), first_bound_(first_bound), bound_of_(bound), least_(least), hits_(hits) {
    least_.clear();
    hits_.clear();
  }

  Dist worstDist() const { return bound_; }
  bool full() const { return true; }
  bool addPoint(Dist dist, std::uint32_t slot) {
    if (!(dist < bound_)) return true;
    hits_.push_back({slot, dist});
    if (least_.size() == k_ && !(dist < least_.back())) return true;
    if (least_.size() == k_) least_.pop_back();
    least_.insert(std::upper_bound(least_.begin(), least_.end(), dist), dist);
    if (least_.size() == k_) bound_ = std::min(first_bound_, bound_of_(least_.back()));
    return true;
  }

  // The bound at the end: every point the search found nearer than this is in hits(), and
  // points it passed over lie at most a rounding below it.
  Dist bound() const { return bound_; }
  // The k least distances, or all when fewer were found.
  const std::vector<Dist>& least() const { return least_; }

 private:
  const std::size_t k_;
  Dist bound_;
  const Dist first_bound_;
  const Bound& bound_of_;
  std::vector<Dist>& least_;
  std::vector<std::pair<std::uint32_t, Dist>>& hits_;
};

// What one thread reuses from query to query.
struct Scratch {
  std::vector<double> plane_least;
  std::vector<float> space_least;
  std::vector<std::pair<std::uint32_t, double>> plane_hits;
  std::vector<std::pair<std::uint32_t, float>> space_hits;
  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> known;
};

Scratch& ThreadScratch() {
  static thread_local Scratch scratch;
  return scratch;
}

// Moves the points (and their places on the ellipsoid, when there are any) into the tree's
// order, so that the points of a leaf lie together rather than each at its place in the file,
// and makes the tree's map from its order to theirs the identity. order[i] is the point that
// goes to place i. In place: every cycle of the permutation is followed once.
void IntoTreeOrder(std::vector<std::uint32_t>& order, std::vector<Point>& points, float* xyz) {
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    const Point point = points[i];
    float space[3] = {0, 0, 0};
    if (xyz != nullptr) std::copy(xyz + 3 * std::size_t{i}, xyz + 3 * std::size_t{i} + 3, space);
    for (std::uint32_t to = i;;) {
      const std::uint32_t from = order[to];
      order[to] = to;
      if (from == i) {
        points[to] = point;
        if (xyz != nullptr) std::copy(space, space + 3, xyz + 3 * std::size_t{to});
        break;
      }
      points[to] = points[from];
      if (xyz != nullptr) std::copy(xyz + 3 * std::size_t{from}, xyz + 3 * std::size_t{from} + 3, xyz + 3 * std::size_t{to});
      to = from;
    }
  }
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
  std::vector<Point> points;       // the records kept, in the tree's order
  std::vector<std::uint32_t> ids;  // each one's index in the file
  PlaneCloud plane_cloud;
  std::unique_ptr<PlaneTree> plane_tree;
  std::unique_ptr<float[]> xyz;
  SpaceCloud space_cloud;
  std::unique_ptr<SpaceTree> space_tree;

  // Sorts the candidates, nearest first and the earlier on a tie, and appends the first k.
  void Answer(Point p, std::vector<Candidate>& candidates, std::vector<Neighbour>& out) const;
  void FindPlane(Point p, Scratch& scratch) const;
  // Sets ids to the records' indices in the file in the tree's `order`, and moves the points
  // into that order.
  void TreeOrder(std::vector<std::uint32_t>& order);
  void FindGeodesic(Point p, Scratch& scratch) const;
};

NeighbourIndex::NeighbourIndex(std::vector<Point> records, const NeighbourOptions& options,
                               unsigned threads)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  m.points = std::move(records);
  const bool geodesic = options.metric == Metric::kGeodesic;
  auto kept = [geodesic](const Point& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && (!geodesic || std::abs(r.y) <= 90);
  };
  const std::size_t count = static_cast<std::size_t>(std::count_if(m.points.begin(), m.points.end(), kept));
  if (count < m.points.size()) {
    m.ids.reserve(count);
    std::size_t to = 0;
    for (std::size_t i = 0; i < m.points.size(); ++i) {
      if (!kept(m.points[i])) continue;
      m.points[to++] = m.points[i];
      m.ids.push_back(static_cast<std::uint32_t>(i));
    }
    m.points.resize(to);
  }
  const nanoflann::KDTreeSingleIndexAdaptorParams params(kLeafPoints);
  if (!geodesic) {
    m.plane_cloud = {m.points.data(), m.points.size()};
    m.plane_tree = std::make_unique<PlaneTree>(2, m.plane_cloud, params);
    m.TreeOrder(m.plane_tree->vAcc);
    return;
  }
  m.xyz.reset(new float[3 * count]);
  ParallelFor(std::max(threads, 1u), count, std::size_t{1} << 16, [&m](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      double xyz[3];
      ToSpace(m.points[i].y, m.points[i].x, xyz);
      for (int d = 0; d < 3; ++d) m.xyz[3 * i + d] = static_cast<float>(xyz[d]);
    }
  });
  m.space_cloud = {m.xyz.get(), count};
  m.space_tree = std::make_unique<SpaceTree>(3, m.space_cloud, params);
  m.TreeOrder(m.space_tree->vAcc);
}

void NeighbourIndex::Impl::TreeOrder(std::vector<std::uint32_t>& order) {
  if (ids.empty()) {
    ids = order;
  } else {
    std::vector<std::uint32_t> kept(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) kept[i] = ids[order[i]];
    ids = std::move(kept);
  }
  IntoTreeOrder(order, points, xyz.get());
}

NeighbourIndex::~NeighbourIndex() = default;
NeighbourIndex::NeighbourIndex(NeighbourIndex&&) noexcept = default;
NeighbourIndex& NeighbourIndex::operator=(NeighbourIndex&&) noexcept = default;

const NeighbourOptions& NeighbourIndex::options() const { return impl_->options; }
std::size_t NeighbourIndex::size() const { return impl_->points.size(); }

void NeighbourIndex::Find(Point p, std::vector<Neighbour>& out) const {
  const Impl& m = *impl_;
  if (m.points.empty() || m.options.k == 0 || !(m.options.max_distance_m >= 0)) return;
  Scratch& scratch = ThreadScratch();
  scratch.candidates.clear();
  if (m.options.metric == Metric::kPlane) {
    m.FindPlane(p, scratch);
  } else {
    m.FindGeodesic(p, scratch);
  }
  m.Answer(p, scratch.candidates, out);
}

void NeighbourIndex::Impl::Answer(Point p, std::vector<Candidate>& candidates,
                                  std::vector<Neighbour>& out) const {
  auto before = [](const Candidate& a, const Candidate& b) {
    return a.key < b.key || (a.key == b.key && a.record < b.record);
  };
  const std::size_t k = std::min(options.k, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k),
                    candidates.end(), before);
  for (std::size_t i = 0; i < k; ++i) {
    const Candidate& c = candidates[i];
    const Point& r = points[c.slot];
    Neighbour n;
    n.record = c.record;
    if (options.metric == Metric::kPlane) {
      n.distance_m = c.key * MetresPerDegree;
      n.bearing_deg = c.key == 0 ? std::numeric_limits<double>::quiet_NaN()
                                 : Bearing(std::atan2(r.x - p.x, r.y - p.y) * (180 / std::numbers::pi));
      n.direction = DirectionFrom(p, r);
    } else {
      n.distance_m = c.key;
      n.bearing_deg = c.key == 0 ? std::numeric_limits<double>::quiet_NaN() : Bearing(c.azimuth);
      n.direction = DirectionOfBearing(n.bearing_deg, n.distance_m);
    }
    out.push_back(n);
  }
}

// The plane: the key is the single query's distance sqrt(sq), sq = dx² + dy² in doubles, which the
// tree computes the same way.
//
// The tree's search is exact but for its rounding in the distances from the query to the cells
// it passes over: these are sums of squared offsets updated along the path, each update off by a
// few units in the last place of the bound it is compared with, so a record that a search passes
// over unseen lies, by its own sq, at most a relative 2^-40 below the bound that let it go (for
// trees of fewer than some thousand levels); or, when a sum overflows, more than half the
// largest double away. Doubles of sq whose square roots are equal lie within a relative 2^-51 of
// each other, so every record whose key ties or beats a key with squared distance s has
// sq <= s (1 + 2^-50), and a little more for squares near the least doubles.
void NeighbourIndex::Impl::FindPlane(Point p, Scratch& scratch) const {
  const std::size_t k = options.k;
  const double limit = options.max_distance_m;
  std::vector<Candidate>& candidates = scratch.candidates;
  auto consider = [&](std::uint32_t slot) {
    const double sq = SquaredDistance(p, points[slot]);
    if (!(sq <= kMaxFinite)) return;  // at no finite distance
    const double key = std::sqrt(sq);
    if (key * MetresPerDegree <= limit) candidates.push_back({key, ids[slot], slot, 0});
  };
  auto every_record = [&] {
    for (std::uint32_t slot = 0; slot < points.size(); ++slot) consider(slot);
  };
  if (points.size() <= k) return every_record();
  // Every record within the limit has sq at most this: key * MetresPerDegree <= limit bounds key
  // by limit / MetresPerDegree within a few units in the last place, and sq by its square.
  double limit_sq = kInf;
  if (limit < kInf) {
    const double degrees = limit / MetresPerDegree;
    limit_sq = degrees * degrees * (1 + 0x1p-40) + kTiny;
  }
  // Every answer has sq at most need(s), s the k-th least sq: it is within the limit and ties or
  // beats the k-th. The search gathers every record up to a margin beyond that.
  auto need = [limit_sq](double sq) { return std::min(limit_sq, sq * (1 + 0x1p-50) + kTiny); };
  auto bound = [&need](double sq) { return need(sq) * (1 + 0x1p-39) + kTiny; };
  const double q[2] = {p.x, p.y};
  NearestAndAbout<double, decltype(bound)> found(k, limit_sq < kInf ? limit_sq * (1 + 0x1p-39) + kTiny : kInf,
                                                 bound, scratch.plane_least, scratch.plane_hits);
  plane_tree->findNeighbors(found, q, nanoflann::SearchParams(0, 0, false));
  // Fewer than k within the limit: then every record up to it.
  const double most = found.least().size() == k ? need(found.least().back()) : limit_sq;
  // A bound so large that the search's sums may have overflowed (a query far outside the
  // records, or fewer records at a finite distance than k without a limit): every record.
  if (!(found.bound() < kMaxFinite / 4)) return every_record();
  for (const auto& [slot, sq] : scratch.plane_hits) {
    if (sq <= most) consider(slot);
  }
}

// The geodesic: the key is GeographicLib's distance on the WGS84 ellipsoid, which the tree does
// not know; it orders the records by their straight-line (chord) distance through the ellipsoid
// instead, and the chord between two points is never longer than any path between them on the
// surface, the geodesic included. So when k records lie at most B metres away along the
// geodesic, every record that can tie or beat them lies at most B away as the chord goes. The
// search gathers the k chord-nearest and every record a little beyond them; their geodesic
// distances give B (the largest of the k, or the limit when it is less); when every record
// whose chord is at most B was gathered, their geodesic distances decide, and else a second
// search gathers them all. So the answer is exactly that of trying every record, across the
// antimeridian and at the poles alike, whose points the chord treats as any others.
//
// The margins: the tree holds each point rounded to floats, at most half a unit in the last
// place (0.25 m at the Earth's radius) off in each coordinate, so a chord between stored points
// is at most 0.87 m longer than the true one; GeographicLib's distances are good to a few
// nanometres; so 1 m covers both. The chord's square as the tree computes it in floats is off
// by a few units in the last place (2^-24), and the tree passes over a record unseen only when
// it lies within some tens of such units of the bound (as for the plane); a relative 2^-12 on
// each is far more than all of these.
void NeighbourIndex::Impl::FindGeodesic(Point p, Scratch& scratch) const {
  const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
  const std::size_t k = options.k;
  const double limit = options.max_distance_m;
  std::vector<Candidate>& candidates = scratch.candidates;
  auto inverse = [&](std::uint32_t slot) {
    Candidate c{0, ids[slot], slot, 0};
    double azi2;
    earth.Inverse(p.y, p.x, points[slot].y, points[slot].x, c.key, c.azimuth, azi2);
    return c;
  };
  if (points.size() <= k) {
    for (std::uint32_t slot = 0; slot < points.size(); ++slot) {
      const Candidate c = inverse(slot);
      if (c.key <= limit) candidates.push_back(c);
    }
    return;
  }
  // The chord's square, as the tree computes it, of every record at most s away along the
  // geodesic; and the bound of a search that surely finds them all.
  auto reach = [](double s) { return (s + 1) * (s + 1) * (1 + 0x1p-12); };
  auto search_bound = [](double sq) { return static_cast<float>(std::min(sq * (1 + 0x1p-12), 1e30)); };
  // About the k chord-nearest, a search gathers records out to a few metres and a relative
  // 2^-10 beyond them, which holds the geodesic's excess over the chord but at thousands of
  // kilometres.
  auto beyond = [&search_bound](float sq) {
    const double chord = std::sqrt(double{sq});
    return search_bound((chord + 3) * (chord + 3) * (1 + 0x1p-10));
  };
  double space[3];
  ToSpace(p.y, p.x, space);
  const float q[3] = {static_cast<float>(space[0]), static_cast<float>(space[1]), static_cast<float>(space[2])};
  NearestAndAbout<float, decltype(beyond)> found(k, limit < kInf ? search_bound(reach(limit)) : kInf, beyond,
                                                 scratch.space_least, scratch.space_hits);
  space_tree->findNeighbors(found, q, nanoflann::SearchParams(0, 0, false));
  auto& hits = scratch.space_hits;
  // The k chord-nearest first, by chord and then by place, and their geodesic distances.
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    return a.second < b.second || (a.second == b.second && a.first < b.first);
  });
  double b = 0;
  const std::size_t first = std::min(k, hits.size());
  for (std::size_t i = 0; i < first; ++i) {
    candidates.push_back(inverse(hits[i].first));
    b = std::max(b, candidates.back().key);
  }
  if (first < k) b = kInf;  // fewer than k within the limit
  b = std::min(b, limit);
  const double wanted = reach(b);
  if (double{search_bound(wanted)} <= found.bound()) {
    // Every record that can be an answer is among those gathered.
    for (std::size_t i = first; i < hits.size() && hits[i].second <= wanted; ++i) {
      candidates.push_back(inverse(hits[i].first));
    }
  } else {
    // A second search, out to B; the k chord-nearest are known.
    std::vector<std::uint32_t>& known = scratch.known;
    known.clear();
    for (std::size_t i = 0; i < first; ++i) known.push_back(hits[i].first);
    std::sort(known.begin(), known.end());
    nanoflann::RadiusResultSet<float, std::uint32_t> more(search_bound(wanted), hits);
    space_tree->findNeighbors(more, q, nanoflann::SearchParams(0, 0, false));
    for (const auto& [slot, sq] : hits) {
      if (!std::binary_search(known.begin(), known.end(), slot)) candidates.push_back(inverse(slot));
    }
  }
  std::erase_if(candidates, [limit](const Candidate& c) { return !(c.key <= limit); });
}

}  // namespace pointtool
