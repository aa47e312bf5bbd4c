#include "neighbours/baseline_neighbour_index.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "geometry/cell_grid.h"
#include "geometry/metres_per_degree.h"
#include "neighbours/baseline_kd_tree.h"
#include "platform/parallel_for.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr double kTiny = 4 * std::numeric_limits<double>::denorm_min();
// The records as the plane tree holds them: their points and their indices in the file, in the
// tree's order.
struct PlaneStore {
  using Coord = double;
  static constexpr int kDims = 2;
  Point* points = nullptr;
  std::uint32_t* ids = nullptr;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  double at(std::size_t i, int d) const { return d == 0 ? points[i].x : points[i].y; }
  void swap(std::size_t i, std::size_t j) {
    std::swap(points[i], points[j]);
    std::swap(ids[i], ids[j]);
  }
};

// The records' places on the ellipsoid (earth-centred x, y, z in metres, as floats) and their
// indices in the file, in the geodesic tree's order.
struct SpaceStore {
  using Coord = float;
  static constexpr int kDims = 3;
  float* xyz = nullptr;
  std::uint32_t* ids = nullptr;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  float at(std::size_t i, int d) const { return xyz[3 * i + static_cast<std::size_t>(d)]; }
  void swap(std::size_t i, std::size_t j) {
    std::swap_ranges(xyz + 3 * i, xyz + 3 * i + 3, xyz + 3 * j);
    std::swap(ids[i], ids[j]);
  }
};

// Points per leaf of the trees: 8 to 32 answer about equally fast, for one neighbour or ten.
constexpr std::size_t kLeafPoints = 16;

using PlaneTree = baseline_kd::Tree<PlaneStore>;
using SpaceTree = baseline_kd::Tree<SpaceStore>;

// The plane's squared distance from p, as the single query computes it; and to a box, which
// rounds alike: the differences and squares round monotonically, so no point in a box has a
// computed squared distance below its box's.
struct PlaneSquares {
  Point p;
  const Point* points;
  double Of(std::size_t i) const { return SquaredDistance(p, points[i]); }
  double Reach(const PlaneTree::Box& b) const {
    const double ox = std::max({0.0, b.lo[0] - p.x, p.x - b.hi[0]});
    const double oy = std::max({0.0, b.lo[1] - p.y, p.y - b.hi[1]});
    return ox * ox + oy * oy;
  }
  // p lies in the box, every side farther than `bound` squared; the square rounds alike too.
  bool Encloses(const PlaneTree::Box& b, double bound) const {
    const double gap = std::min({p.x - b.lo[0], b.hi[0] - p.x, p.y - b.lo[1], b.hi[1] - p.y});
    return gap >= 0 && gap * gap > bound;
  }
};

// The chord's square from q, a point on the ellipsoid in doubles, to the stored points, computed
// in doubles: to a box as to a point in it, rounding alike.
struct ChordSquares {
  double q[3];
  const float* xyz;
  double Of(std::size_t i) const {
    const float* const v = xyz + 3 * i;
    const double dx = q[0] - v[0], dy = q[1] - v[1], dz = q[2] - v[2];
    return dx * dx + dy * dy + dz * dz;
  }
  double Reach(const SpaceTree::Box& b) const {
    double sum = 0;
    for (int d = 0; d < 3; ++d) {
      const double o = std::max({0.0, b.lo[d] - q[d], q[d] - b.hi[d]});
      sum += o * o;
    }
    return sum;
  }
  bool Encloses(const SpaceTree::Box& b, double bound) const {
    double gap = kInf;
    for (int d = 0; d < 3; ++d) gap = std::min({gap, q[d] - b.lo[d], b.hi[d] - q[d]});
    return gap >= 0 && gap * gap > bound;
  }
};

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Where a query's search starts: a table of cells over where nearly all the records lie (by
// longitude and latitude, or x and y), about one a leaf, each naming the leaf that a search
// towards its centre goes down to. A record far from the others leaves the cells of the rest
// their size; a query outside the table starts at the cell nearest it.
class StartTable {
 public:
  // Over the records point(i), i < count; `leaf_of(centre)` names a cell's leaf.
  template <typename PointOf, typename LeafOf>
  void Build(std::size_t count, const PointOf& point, std::size_t leaves, unsigned threads, const LeafOf& leaf_of) {
    constexpr std::size_t kSample = 4096, kOutside = kSample / 200;
    if (count == 0) return;
    std::vector<double> xs, ys;
    const std::size_t sample = std::min(count, kSample);
    for (std::size_t i = 0; i < sample; ++i) {
      const Point& p = point(count <= kSample ? i : (i * count + Mix(i) % count) / kSample);
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    // All the records when there are few; else all but the outermost of a sample's on each side.
    const std::size_t out = count <= kSample ? 0 : kOutside;
    for (std::vector<double>* v : {&xs, &ys}) {
      std::nth_element(v->begin(), v->begin() + out, v->end());
      if (sample > 1) std::nth_element(v->begin() + out + 1, v->end() - 1 - out, v->end());
    }
    x_lo_ = xs[out];
    y_lo_ = ys[out];
    const double w = xs[sample - 1 - out] / 2 - x_lo_ / 2, h = ys[sample - 1 - out] / 2 - y_lo_ / 2;
    const CellGrid grid = SquareCells(static_cast<double>(leaves), w, h);
    nx_ = grid.columns;
    ny_ = grid.rows;
    scale_x_ = grid.scale_x;
    scale_y_ = grid.scale_y;
    leaves_.resize(std::size_t{nx_} * ny_);
    ParallelFor(threads, leaves_.size(), 1024, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        const double fx = (static_cast<double>(c % nx_) + 0.5) / nx_, fy = (static_cast<double>(c / nx_) + 0.5) / ny_;
        leaves_[c] = leaf_of(Point{x_lo_ + w * fx + w * fx, y_lo_ + h * fy + h * fy});
      }
    });
  }

  // The leaf where the search for p, finite, starts.
  std::uint32_t LeafOf(Point p) const {
    return leaves_[std::size_t{Along(p.y, y_lo_, scale_y_, ny_)} * nx_ + Along(p.x, x_lo_, scale_x_, nx_)];
  }

 private:
  // The cell of `v` among `cells` from `lo`, `scale` cells to a half unit, the outside clamped.
  static std::uint32_t Along(double v, double lo, double scale, std::uint32_t cells) {
    const double f = (v / 2 - lo / 2) * scale;
    return f > 0 ? static_cast<std::uint32_t>(std::min(f, cells - 1.0)) : 0;
  }

  double x_lo_ = 0, y_lo_ = 0;
  double scale_x_ = 0, scale_y_ = 0;  // cells per half unit
  std::uint32_t nx_ = 1, ny_ = 1;
  std::vector<std::uint32_t> leaves_{0};  // a tree of one leaf: the root
};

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

// Gathers the k least squared distances offered, in a max-heap, and every point offered, with
// its squared distance; the bound is min(first, beyond(k-th least)) once k are held, beyond(d)
// >= d never decreasing.
template <typename Beyond>
struct Gathering {
  std::size_t k;
  double first;
  const Beyond& beyond;
  std::vector<double>& least;
  std::vector<std::pair<std::uint32_t, double>>& hits;

  double operator()(std::size_t i, double sq) {
    hits.push_back({static_cast<std::uint32_t>(i), sq});
    if (least.size() < k) {
      least.push_back(sq);
      std::push_heap(least.begin(), least.end());
    } else if (sq < least.front()) {
      std::pop_heap(least.begin(), least.end());
      least.back() = sq;
      std::push_heap(least.begin(), least.end());
    }
    return least.size() == k ? std::min(first, beyond(least.front())) : first;
  }
};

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

struct BaselineNeighbourIndex::Impl {
  NeighbourOptions options;
  // Plane: the records kept, in the tree's order. Geodesic: the records as given, in file order.
  std::vector<Point> points;
  std::vector<std::uint32_t> ids;  // each kept record's index in the file, in the tree's order
  PlaneStore plane_store;
  PlaneTree plane_tree;
  std::unique_ptr<float[]> xyz;
  SpaceStore space_store;
  SpaceTree space_tree;
  StartTable starts;

  // Sorts the candidates, nearest first and the earlier on a tie, and appends the first k.
  void Answer(Point p, std::vector<Candidate>& candidates, std::vector<Neighbour>& out) const;
  void FindPlane(Point p, Scratch& scratch) const;
  void FindGeodesic(Point p, Scratch& scratch) const;
};

BaselineNeighbourIndex::BaselineNeighbourIndex(std::vector<Point> records, const NeighbourOptions& options,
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
  const std::size_t count = static_cast<std::size_t>(std::count_if(m.points.begin(), m.points.end(), kept));
  m.ids.reserve(count);
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    if (kept(m.points[i])) m.ids.push_back(static_cast<std::uint32_t>(i));
  }
  if (!geodesic) {
    if (count < m.points.size()) {
      for (std::size_t to = 0; to < count; ++to) m.points[to] = m.points[m.ids[to]];
      m.points.resize(count);
    }
    m.plane_store = {m.points.data(), m.ids.data(), count};
    m.plane_tree.Build(m.plane_store, threads, kLeafPoints);
    m.starts.Build(
        count, [&m](std::size_t i) -> const Point& { return m.points[i]; }, m.plane_tree.inner_nodes() + 1,
        threads, [&m](Point centre) { return m.plane_tree.LeafToward(PlaneSquares{centre, nullptr}); });
    return;
  }
  m.xyz.reset(new float[3 * count]);
  ParallelFor(threads, count, std::size_t{1} << 16, [&m](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const Point& r = m.points[m.ids[i]];
      double xyz[3];
      ToSpace(r.y, r.x, xyz);
      for (int d = 0; d < 3; ++d) m.xyz[3 * i + d] = static_cast<float>(xyz[d]);
    }
  });
  m.space_store = {m.xyz.get(), m.ids.data(), count};
  m.space_tree.Build(m.space_store, threads, kLeafPoints);
  m.starts.Build(
      count, [&m](std::size_t i) -> const Point& { return m.points[m.ids[i]]; }, m.space_tree.inner_nodes() + 1,
      threads, [&m](Point centre) {
        ChordSquares toward{{}, nullptr};
        ToSpace(centre.y, centre.x, toward.q);
        return m.space_tree.LeafToward(toward);
      });
}

BaselineNeighbourIndex::~BaselineNeighbourIndex() = default;
BaselineNeighbourIndex::BaselineNeighbourIndex(BaselineNeighbourIndex&&) noexcept = default;
BaselineNeighbourIndex& BaselineNeighbourIndex::operator=(BaselineNeighbourIndex&&) noexcept = default;

const NeighbourOptions& BaselineNeighbourIndex::options() const { return impl_->options; }
std::size_t BaselineNeighbourIndex::size() const { return impl_->ids.size(); }

void BaselineNeighbourIndex::Find(Point p, std::vector<Neighbour>& out) const {
  const Impl& m = *impl_;
  if (m.ids.empty() || m.options.k == 0 || !(m.options.max_distance_m >= 0)) return;
  Scratch& scratch = ThreadScratch();
  scratch.candidates.clear();
  if (m.options.metric == Metric::kPlane) {
    m.FindPlane(p, scratch);
  } else {
    m.FindGeodesic(p, scratch);
  }
  m.Answer(p, scratch.candidates, out);
}

void BaselineNeighbourIndex::Impl::Answer(Point p, std::vector<Candidate>& candidates,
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
// tree computes the same way, and its boxes bound exactly. Doubles of sq whose square roots are
// equal lie within a relative 2^-51 of each other, so every record whose key ties or beats a key
// with squared distance s has sq <= s (1 + 2^-50), and a little more for squares near the least
// doubles: the search gathers those about the k-th least, and their keys decide.
void BaselineNeighbourIndex::Impl::FindPlane(Point p, Scratch& scratch) const {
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
  Gathering<decltype(need)> nearest{options.k, limit_sq, need, scratch.least, scratch.hits};
  // Fewer than k within the limit: then every record up to it.
  const double most = plane_tree.Search(PlaneSquares{p, points.data()}, limit_sq, starts.LeafOf(p), nearest);
  for (const auto& [slot, sq] : scratch.hits) {
    if (!(sq <= most && sq <= kMaxFinite)) continue;  // not an answer, or at no finite distance
    const double key = std::sqrt(sq);
    if (key * MetresPerDegree <= limit) scratch.candidates.push_back({key, ids[slot], slot, 0});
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
void BaselineNeighbourIndex::Impl::FindGeodesic(Point p, Scratch& scratch) const {
  const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
  const std::size_t k = options.k;
  const double limit = options.max_distance_m;
  std::vector<Candidate>& best = scratch.candidates;  // a max-heap by Before, at most k
  auto reach = [](double s) { return (s + 1) * (s + 1) * (1 + 0x1p-40); };
  // The squared chord beyond which no record can be an answer now.
  auto cut = [&] { return best.size() == k ? reach(std::min(best.front().key, limit)) : reach(limit); };
  auto offer = [&](std::uint32_t slot) {
    const Point& r = points[ids[slot]];
    Candidate c{0, ids[slot], slot, 0};
    double azi2;
    earth.Inverse(p.y, p.x, r.y, r.x, c.key, c.azimuth, azi2);
    if (c.key <= limit) Keep(best, k, c);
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
  Gathering<decltype(beyond)> nearest{k, reach(limit), beyond, scratch.least, scratch.hits};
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
  Gathering<decltype(beyond)> all{std::numeric_limits<std::size_t>::max(), wanted, beyond, scratch.least,
                                  scratch.hits};
  space_tree.Search(chord, wanted, start, all);
  offer_hits(&known);
}

}  // namespace pointtool
