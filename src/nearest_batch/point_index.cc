#include "nearest_batch/point_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "geometry/point.h"
#include "platform/task_pool.h"
#include "spatial/metrics.h"
#include "spatial/split_mix.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr double kTiny = 4 * std::numeric_limits<double>::denorm_min();

// The most points of a leaf; a leaf holds at least half as many, but in a tree of one leaf.
constexpr std::uint32_t kLeafPoints = 16;
// Points that one thread takes at a time while copies are dropped.
constexpr std::size_t kStep = std::size_t{1} << 14;

// The next double up and down from `v`, finite and at least 0 (for a squared distance, never -0).
double Up(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + 1); }
double Down(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) - 1); }

using spatial::SplitMix64;

// Equal for equal coordinates: -0 and 0 are one coordinate, at the same distance from any point.
std::uint64_t HashOf(const TablePoint& p) {
  return SplitMix64(std::bit_cast<std::uint64_t>(p.x + 0.0) ^ SplitMix64(std::bit_cast<std::uint64_t>(p.y + 0.0)));
}

bool SameCoordinates(const TablePoint& a, const TablePoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

namespace {

// Marks, in a point's offset, a point dropped for one of equal coordinates before it in the
// file.
constexpr std::uint64_t kDropped = std::uint64_t{1} << 63;

// The offset of points[i], and its marking as dropped, while other threads mark others.
std::uint64_t OffsetOf(std::vector<TablePoint>& points, std::size_t i) {
  return std::atomic_ref<std::uint64_t>(points[i].offset).load(std::memory_order_relaxed) & ~kDropped;
}
void Drop(std::vector<TablePoint>& points, std::size_t i) {
  std::atomic_ref<std::uint64_t>(points[i].offset).fetch_or(kDropped, std::memory_order_relaxed);
}

// A table of `size` slots, each 0; cleared a stretch on each thread, which takes in the fresh
// pages far faster than faults from all threads at random.
std::unique_ptr<std::uint32_t[]> ClearedSlots(std::size_t size, TaskPool& pool) {
  std::unique_ptr<std::uint32_t[]> slots(new std::uint32_t[size]);
  pool.For(size, kStep * 8, [&slots](std::size_t first, std::size_t last) {
    std::fill(slots.get() + first, slots.get() + last, 0);
  });
  return slots;
}

// Puts points[i] in the first slot from `s` on (wrapping under `mask`) that is empty or holds
// a point of equal coordinates; a slot holds a place + 1, 0 when empty. Of two points of equal
// coordinates that meet in a slot, the slot keeps the first in the file and the other is
// dropped. Returns whether points[i] met one.
inline bool Meet(std::vector<TablePoint>& points, std::uint32_t* slots, std::size_t mask, std::size_t s,
                 std::size_t i) {
  const std::uint32_t mine = static_cast<std::uint32_t>(i + 1);
  for (;; s = (s + 1) & mask) {
    const std::atomic_ref<std::uint32_t> slot(slots[s]);
    std::uint32_t held = slot.load(std::memory_order_relaxed);
    if (held == 0 && slot.compare_exchange_strong(held, mine, std::memory_order_relaxed)) return false;
    // Held by another point, or taken by one since it was read.
    if (!SameCoordinates(points[held - 1], points[i])) continue;
    for (;;) {
      if (OffsetOf(points, held - 1) < OffsetOf(points, i)) {
        Drop(points, i);
        return true;
      }
      if (slot.compare_exchange_weak(held, mine, std::memory_order_relaxed)) {
        Drop(points, held - 1);
        return true;
      }
    }
  }
}

// Meets the points [first, last) in the slots, as Meet(); returns whether any met one.
inline bool MeetStretch(std::vector<TablePoint>& points, std::uint32_t* slots, std::size_t mask,
                        std::size_t first, std::size_t last) {
  // The slots of the points a little ahead are fetched while this one is looked up.
  constexpr std::size_t kAhead = 8;
  std::size_t hashes[kAhead];
  for (std::size_t i = first; i < std::min(first + kAhead, last); ++i) {
    hashes[i % kAhead] = HashOf(points[i]) & mask;
    __builtin_prefetch(slots + hashes[i % kAhead]);
  }
  bool met = false;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t s = hashes[i % kAhead];
    if (i + kAhead < last) {
      hashes[i % kAhead] = HashOf(points[i + kAhead]) & mask;
      __builtin_prefetch(slots + hashes[i % kAhead]);
    }
    met |= Meet(points, slots, mask, s, i);
  }
  return met;
}

// Drops, of the points with equal coordinates, all but the first in the file (of the least
// offset), each marked in its offset; returns whether it dropped any. Points of equal
// coordinates meet in one slot of a table that all threads share.
bool DropLaterOfEqual(std::vector<TablePoint>& points, TaskPool& pool) {
  const std::size_t n = points.size();
  const std::size_t mask = std::bit_ceil(std::max<std::size_t>(2 * n, 2)) - 1;
  const std::unique_ptr<std::uint32_t[]> slots = ClearedSlots(mask + 1, pool);
  // Told once a stretch: where most points meet one, a store for each from every thread would
  // pass this flag's cache line to and fro.
  std::atomic<bool> dropped{false};
  pool.For(n, kStep, [&](std::size_t first, std::size_t last) {
    if (MeetStretch(points, slots.get(), mask, first, last)) dropped.store(true, std::memory_order_relaxed);
  });
  return dropped.load();
}

// The points not dropped, in their order: each stretch's counted, then placed.
std::vector<TablePoint> WithoutDropped(const std::vector<TablePoint>& points, TaskPool& pool) {
  const std::size_t n = points.size();
  std::vector<std::size_t> kept((n + kStep - 1) / kStep + 1, 0);  // before each stretch
  pool.For(n, kStep, [&](std::size_t first, std::size_t last) {
    std::size_t count = 0;
    for (std::size_t i = first; i < last; ++i) count += (points[i].offset & kDropped) == 0;
    kept[first / kStep + 1] = count;
  });
  std::partial_sum(kept.begin(), kept.end(), kept.begin());
  std::vector<TablePoint> distinct(kept.back());
  pool.For(n, kStep, [&](std::size_t first, std::size_t last) {
    std::copy_if(points.begin() + first, points.begin() + last, distinct.begin() + kept[first / kStep],
                 [](const TablePoint& p) { return (p.offset & kDropped) == 0; });
  });
  return distinct;
}

// Leaves, of the points with equal coordinates, the first in the file, the others dropped and
// the order kept; returns whether it dropped any.
bool KeepFirstOfEqual(std::vector<TablePoint>& points, TaskPool& pool) {
  if (!DropLaterOfEqual(points, pool)) return false;
  points = WithoutDropped(points, pool);
  return true;
}

// The plane's squared distances from the query to the points as the tree holds them.
struct TableSquares : spatial::PlaneSquares {
  const TablePoint* table;
  double Of(std::size_t i) const { return SquaredDistance(p, {table[i].x, table[i].y}); }
};

}  // namespace

// One query's offer to the tree: the best record so far, judged as the single query judges
// records, and the squared distances that bound what can still be picked.
//
// A record is picked by its rounded distance sqrt(sq). Doubles of sq that round to one distance
// lie within a relative 2^-51 of each other: one a relative 2^-50 below the best's squared
// distance is surely nearer, one as far above it surely farther, and only those between take
// the square roots (and a few of the least doubles more, for squares that underflow). The tree's
// boxes take no margin: it rounds a box's distance as it rounds its points'.
class PointIndex::Search {
 public:
  static constexpr bool kLeastFirst = true;

  explicit Search(const PointIndex& index) : index_(index) {}

  double operator()(std::size_t i, double sq) {
    Offer(static_cast<std::uint32_t>(i), sq);
    return bound_;
  }

  // At best a tie, and none of the subtree's points before the best in the file.
  bool Skips(double reach, std::uint64_t first) const { return reach >= tie_from_ && first > best_offset_; }

  std::uint32_t best() const { return best_; }

 private:
  static double BoundFor(double sq) {
    return std::min(sq + sq * 0x1p-50 + kTiny, kMaxFinite);
  }

  void Offer(std::uint32_t i, double sq) {
    const std::uint64_t offset = index_.points_[i].offset;
    if (!(sq < clear_)) {  // near the best: their rounded distances decide
      if (!exact_) Tighten();
      if (sq > bound_) return;
      if (!(sq < clear_)) {  // at the best's distance
        if (offset < best_offset_) {
          best_ = i;
          best_offset_ = offset;
        }
        return;
      }
    }
    best_ = i;
    best_offset_ = offset;
    best_sq_ = sq;
    exact_ = false;
    bound_ = BoundFor(sq);
    clear_ = sq - sq * 0x1p-50 - kTiny;
    tie_from_ = sq;
  }

  // The bounds made exact: the least and the greatest squared distances whose rounded root is
  // the best's distance, found by trying the doubles next to its own.
  void Tighten() {
    const double d = std::sqrt(best_sq_);
    double up = best_sq_, down = best_sq_;
    while (std::sqrt(Up(up)) == d) up = Up(up);  // ends at infinity
    while (down > 0 && std::sqrt(Down(down)) == d) down = Down(down);
    bound_ = up;
    clear_ = tie_from_ = down;
    exact_ = true;
  }

  const PointIndex& index_;
  std::uint32_t best_ = kNone;
  std::uint64_t best_offset_ = std::numeric_limits<std::uint64_t>::max();
  double best_sq_ = kInf;
  double bound_ = kMaxFinite;  // a squared distance above this is never picked
  double clear_ = kInf;        // one below this is nearer than the best
  double tie_from_ = kInf;     // one from this up is at least as far as the best
  bool exact_ = false;         // the three above are exact, not a margin away
};

PointIndex::PointIndex(std::vector<TablePoint> points, unsigned threads) : points_(std::move(points)) {
  threads = std::max(threads, 1u);
  TaskPool::Run(threads, [this](TaskPool& pool) {
    // Points of equal coordinates lie in one leaf unless a split falls between equal keys; only
    // then, or when a leaf holds such points, are the first of them kept and the tree made anew.
    while ((Build(pool) || LeafHoldsEqual(pool)) && KeepFirstOfEqual(points_, pool)) {
    }
    tree_.BuildFirsts([this](std::size_t i) { return points_[i].offset; }, pool);
  });
  starts_.Build(
      points_.size(), [this](std::size_t i) { return Point{points_[i].x, points_[i].y}; }, leaves(), threads,
      [this](Point centre) { return tree_.LeafToward(spatial::PlaneSquares{centre, nullptr}); });
}

bool PointIndex::Build(TaskPool& pool) {
  Store store{points_.data(), points_.size()};
  tree_.Build(store, pool, kLeafPoints);
  return tree_.split_ties();
}

bool PointIndex::LeafHoldsEqual(TaskPool& pool) const {
  const std::uint32_t leaves = tree_.inner_nodes() + 1;
  std::atomic<bool> equal{false};
  pool.For(leaves, 1024, [&](std::size_t first, std::size_t last) {
    bool same = false;
    for (std::size_t leaf = first; leaf < last; ++leaf) {
      const auto [begin, end] = tree_.RangeOf(tree_.inner_nodes() + static_cast<std::uint32_t>(leaf), tree_.depth());
      for (std::size_t i = begin; i < end; ++i) {
        for (std::size_t j = begin; j < i; ++j) same |= SameCoordinates(points_[i], points_[j]);
      }
    }
    if (same) equal.store(true, std::memory_order_relaxed);
  });
  return equal.load();
}

std::uint32_t PointIndex::Nearest(double px, double py) const {
  if (points_.empty()) return kNone;
  Search search(*this);
  const Point p{px, py};
  tree_.Search(TableSquares{{p, nullptr}, points_.data()}, kMaxFinite, starts_.LeafOf(p), search);
  return search.best();
}

}  // namespace pointtool
