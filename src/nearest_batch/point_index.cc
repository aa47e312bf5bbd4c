#include "nearest_batch/point_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "nearest_batch/parallel_for.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();

// The most points of a leaf; a leaf holds at least half as many, but in a tree of one leaf.
constexpr std::uint32_t kLeafPoints = 16;

// Points that a thread takes at a time while the index is built.
std::size_t StepFor(std::size_t count, unsigned threads) {
  return std::max<std::size_t>(4096, count / (threads * std::size_t{8}) + 1);
}

// The next double up and down from `v`, finite and at least 0 (for a squared distance, never -0).
double Up(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + 1); }
double Down(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) - 1); }

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Equal for equal coordinates: -0 and 0 are one coordinate, at the same distance from any point.
std::uint64_t HashOf(const TablePoint& p) {
  return Mix(std::bit_cast<std::uint64_t>(p.x + 0.0) ^ Mix(std::bit_cast<std::uint64_t>(p.y + 0.0)));
}

bool SameCoordinates(const TablePoint& a, const TablePoint& b) { return a.x == b.x && a.y == b.y; }

// Leaves, of the points with equal coordinates, the first in `points` (in file order), the
// others dropped and the order kept. Points of equal coordinates meet in one slot of a table
// that all threads share, which keeps the least of their places.
void KeepFirstOfEqual(std::vector<TablePoint>& points, unsigned threads) {
  const std::size_t n = points.size();
  if (n < 2) return;
  const std::size_t step = StepFor(n, threads);
  const std::size_t mask = std::bit_ceil(2 * n) - 1;
  // Slot values are places + 1, 0 for an empty slot; written on every thread, so that each one
  // takes in its own share of the pages.
  const std::unique_ptr<std::uint32_t[]> table(new std::uint32_t[mask + 1]);
  ParallelFor(threads, mask + 1, StepFor(mask + 1, threads), [&](std::size_t first, std::size_t last) {
    std::fill(table.get() + first, table.get() + last, 0);
  });
  auto slot = [&table](std::size_t s) { return std::atomic_ref<std::uint32_t>(table[s]); };
  auto slot_of = [&](std::size_t i) {  // the slot that holds, or is to hold, point i's place
    std::size_t s = HashOf(points[i]) & mask;
    for (;; s = (s + 1) & mask) {
      const std::uint32_t held = slot(s).load(std::memory_order_relaxed);
      if (held == 0 || SameCoordinates(points[held - 1], points[i])) return s;
    }
  };
  ParallelFor(threads, n, step, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const std::uint32_t mine = static_cast<std::uint32_t>(i + 1);
      for (;;) {
        const std::size_t s = slot_of(i);
        std::uint32_t held = 0;
        if (slot(s).compare_exchange_strong(held, mine, std::memory_order_relaxed)) break;
        // Another point may have taken the empty slot since it was found.
        if (!SameCoordinates(points[held - 1], points[i])) continue;
        while (mine < held && !slot(s).compare_exchange_weak(held, mine, std::memory_order_relaxed)) {
        }
        break;
      }
    }
  });
  // Each stretch's first points, counted; the others marked in their offsets, which the slots'
  // lookups do not read.
  constexpr std::uint64_t kDropped = std::uint64_t{1} << 63;
  std::vector<std::size_t> kept(n / step + 2, 0);
  ParallelFor(threads, n, step, [&](std::size_t first, std::size_t last) {
    std::size_t count = 0;
    for (std::size_t i = first; i < last; ++i) {
      if (slot(slot_of(i)).load(std::memory_order_relaxed) == i + 1) {
        ++count;
      } else {
        points[i].offset |= kDropped;
      }
    }
    kept[first / step + 1] = count;
  });
  for (std::size_t c = 1; c < kept.size(); ++c) kept[c] += kept[c - 1];
  if (kept.back() == n) return;
  std::vector<TablePoint> distinct(kept.back());
  ParallelFor(threads, n, step, [&](std::size_t first, std::size_t last) {
    std::copy_if(points.begin() + first, points.begin() + last, distinct.begin() + kept[first / step],
                 [](const TablePoint& p) { return (p.offset & kDropped) == 0; });
  });
  points.swap(distinct);
}

}  // namespace

// One query: the best record so far, judged as the single query judges records, and the
// squared distances that bound what can still be picked. A record is picked by its rounded
// distance sqrt(sq), which no more than a few doubles of sq share: the bounds are the least and
// the greatest of them, found by trying each, so that no margin lets in more than the rounding.
class PointIndex::Search {
 public:
  Search(const PointIndex& index, double px, double py) : index_(index), px_(px), py_(py) {}

  // No point in `box` has a computed squared distance from P below this: rounding is monotonic.
  double Reach(const Box& box) const {
    const double ox = std::max({0.0, box.x_lo - px_, px_ - box.x_hi});
    const double oy = std::max({0.0, box.y_lo - py_, py_ - box.y_hi});
    return ox * ox + oy * oy;
  }

  // Looks into `node`, at `level`, whose points lie at least `reach` away squared.
  void Visit(std::uint32_t node, unsigned level, double reach) {
    if (!(reach <= bound_)) return;
    if (reach >= tie_from_ && index_.first_[node] > best_offset_) return;  // a tie at best
    if (level == index_.depth_) {
      ScanLeaf(node - index_.inner_nodes());
      return;
    }
    // The nearer child first.
    const Children& children = index_.children_[node];
    const double reach0 = Reach(children.box[0]), reach1 = Reach(children.box[1]);
    if (reach0 <= reach1) {
      Visit(2 * node + 1, level + 1, reach0);
      Visit(2 * node + 2, level + 1, reach1);
    } else {
      Visit(2 * node + 2, level + 1, reach1);
      Visit(2 * node + 1, level + 1, reach0);
    }
  }

  std::uint32_t best() const { return best_; }

 private:
  void ScanLeaf(std::uint32_t leaf) {
    const std::uint32_t last = index_.LeafStart(leaf + 1);
    for (std::uint32_t i = index_.LeafStart(leaf); i < last; ++i) {
      const TablePoint& p = index_.points_[i];
      const double dx = px_ - p.x;
      const double dy = py_ - p.y;
      const double sq = dx * dx + dy * dy;
      if (sq <= bound_) Offer(i, sq);  // never infinity: a bound is finite
    }
  }

  void Offer(std::uint32_t i, double sq) {
    const double d = std::sqrt(sq);
    const std::uint64_t offset = index_.points_[i].offset;
    if (d < best_distance_) {
      best_distance_ = d;
      double up = sq, down = sq;
      while (std::sqrt(Up(up)) == d) up = Up(up);  // ends at infinity
      while (down > 0 && std::sqrt(Down(down)) == d) down = Down(down);
      bound_ = up;
      tie_from_ = down;
    } else if (!(d == best_distance_ && offset < best_offset_)) {
      return;
    }
    best_ = i;
    best_offset_ = offset;
  }

  const PointIndex& index_;
  const double px_, py_;
  std::uint32_t best_ = kNone;
  std::uint64_t best_offset_ = std::numeric_limits<std::uint64_t>::max();
  double best_distance_ = kInf;
  double bound_ = kMaxFinite;  // a squared distance above this is never picked
  double tie_from_ = kInf;     // one from this up at best ties with best_
};

namespace {

// The box of the points [first, last), on up to `threads` threads.
template <typename Box>
Box BoxOf(const TablePoint* first, const TablePoint* last) {
  Box box{kInf, kInf, -kInf, -kInf};
  for (const TablePoint* p = first; p < last; ++p) {
    box.x_lo = std::min(box.x_lo, p->x);
    box.x_hi = std::max(box.x_hi, p->x);
    box.y_lo = std::min(box.y_lo, p->y);
    box.y_hi = std::max(box.y_hi, p->y);
  }
  return box;
}

// The same on up to `threads` threads.
template <typename Box>
Box BoxOf(const TablePoint* first, const TablePoint* last, unsigned threads) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  const std::size_t step = StepFor(n, threads);
  if (threads == 1 || n <= step) return BoxOf<Box>(first, last);
  std::vector<Box> boxes(n / step + 1, Box{kInf, kInf, -kInf, -kInf});
  ParallelFor(threads, n, step, [&](std::size_t begin, std::size_t end) {
    boxes[begin / step] = BoxOf<Box>(first + begin, first + end);
  });
  Box box = boxes[0];
  for (const Box& b : boxes) {
    box.x_lo = std::min(box.x_lo, b.x_lo);
    box.x_hi = std::max(box.x_hi, b.x_hi);
    box.y_lo = std::min(box.y_lo, b.y_lo);
    box.y_hi = std::max(box.y_hi, b.y_hi);
  }
  return box;
}

}  // namespace

PointIndex::PointIndex(std::vector<TablePoint> points, unsigned threads) : points_(std::move(points)) {
  threads = std::max(threads, 1u);
  KeepFirstOfEqual(points_, threads);
  const std::size_t n = points_.size();
  while (((n + (std::size_t{1} << depth_) - 1) >> depth_) > kLeafPoints) ++depth_;
  children_.reset(new Children[inner_nodes()]);
  first_.reset(new std::uint64_t[2 * std::size_t{inner_nodes()} + 1]);
  if (n == 0) return;
  box_ = BoxOf<Box>(points_.data(), points_.data() + n, threads);
  // The top levels a node at a time, each on its share of the threads; then whole subtrees.
  auto box_of = [this](std::uint32_t node) {
    return node == 0 ? box_ : children_[(node - 1) / 2].box[(node - 1) % 2];
  };
  unsigned level = 0;
  for (; level < depth_ && (std::size_t{1} << level) < std::size_t{4} * threads; ++level) {
    const std::uint32_t begin = (std::uint32_t{1} << level) - 1;
    const unsigned share = std::max(1u, threads >> level);
    ParallelFor(threads, std::size_t{1} << level, 1, [&](std::size_t k, std::size_t) {
      const std::uint32_t node = begin + static_cast<std::uint32_t>(k);
      BuildNode(node, level, box_of(node), share);
    });
  }
  if (level < depth_) {
    const std::uint32_t begin = (std::uint32_t{1} << level) - 1;
    ParallelFor(threads, std::size_t{1} << level, 1, [&](std::size_t k, std::size_t) {
      struct Item {
        std::uint32_t node;
        unsigned level;
      };
      std::vector<Item> stack = {{begin + static_cast<std::uint32_t>(k), level}};
      while (!stack.empty()) {  // depth first
        const Item item = stack.back();
        stack.pop_back();
        if (item.level == depth_) continue;
        BuildNode(item.node, item.level, box_of(item.node), 1);
        stack.push_back({2 * item.node + 2, item.level + 1});
        stack.push_back({2 * item.node + 1, item.level + 1});
      }
    });
  }
  BuildFirsts(threads);
}

void PointIndex::BuildNode(std::uint32_t node, unsigned level, const Box& box, unsigned threads) {
  const unsigned below = depth_ - level;  // levels of leaves under it
  const std::uint64_t leaf = std::uint64_t{node - ((std::uint32_t{1} << level) - 1)} << below;
  TablePoint* const first = points_.data() + LeafStart(leaf);
  TablePoint* const last = points_.data() + LeafStart(leaf + (std::uint64_t{1} << below));
  TablePoint* const mid = points_.data() + LeafStart(leaf + (std::uint64_t{1} << (below - 1)));
  // Along the wider side of the points' box; halves, for coordinates up to the largest double.
  if (box.x_hi / 2 - box.x_lo / 2 >= box.y_hi / 2 - box.y_lo / 2) {
    std::nth_element(first, mid, last, [](const TablePoint& a, const TablePoint& b) { return a.x < b.x; });
  } else {
    std::nth_element(first, mid, last, [](const TablePoint& a, const TablePoint& b) { return a.y < b.y; });
  }
  children_[node].box[0] = BoxOf<Box>(first, mid, threads);
  children_[node].box[1] = BoxOf<Box>(mid, last, threads);
}

void PointIndex::BuildFirsts(unsigned threads) {
  const std::uint32_t inner = inner_nodes();
  const std::size_t leaves = std::size_t{inner} + 1;
  ParallelFor(threads, leaves, 1024, [&](std::size_t first, std::size_t last) {
    for (std::size_t leaf = first; leaf < last; ++leaf) {
      std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
      for (std::uint32_t i = LeafStart(leaf); i < LeafStart(leaf + 1); ++i) {
        least = std::min(least, points_[i].offset);
      }
      first_[inner + leaf] = least;
    }
  });
  for (std::uint32_t node = inner; node-- > 0;) {
    first_[node] = std::min(first_[2 * node + 1], first_[2 * node + 2]);
  }
}

std::uint32_t PointIndex::Nearest(double px, double py) const {
  if (points_.empty()) return kNone;
  Search search(*this, px, py);
  search.Visit(0, 0, search.Reach(box_));
  return search.best();
}

}  // namespace pointtool
