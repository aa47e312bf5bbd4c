#include "nearest_batch/point_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "geometry/cell_grid.h"
#include "geometry/point.h"
#include "platform/parallel_for.h"
#include "platform/task_pool.h"
#include "spatial/split_mix.h"

namespace pointtool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr double kTiny = 4 * std::numeric_limits<double>::denorm_min();

// The most points of a leaf; a leaf holds at least half as many, but in a tree of one leaf.
constexpr std::uint32_t kLeafPoints = 16;
// Cells of the start table per leaf.
constexpr double kStartsPerLeaf = 1;
// The points sampled for the box of the start table, when there are more.
constexpr std::size_t kStartSample = 4096;
// A cell of the start table not yet given its leaf: the root, which is no leaf while there are
// inner nodes.
constexpr std::uint32_t kUnsetStart = 0;
// Points that one thread takes at a time while the index is built, and the fewest that are
// shared among threads at all.
constexpr std::size_t kStep = std::size_t{1} << 14;
constexpr std::size_t kShared = std::size_t{1} << 16;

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

// std::partition without a branch on `low`, whose outcome is a coin toss for most points here.
template <typename Low>
TablePoint* Partition(TablePoint* first, TablePoint* last, const Low& low) {
  TablePoint* boundary = first;  // [first, boundary) low, [boundary, p) not
  for (TablePoint* p = first; p < last; ++p) {
    const TablePoint point = *p;
    const bool is_low = low(point);
    *p = *boundary;
    *boundary = point;
    boundary += is_low;
  }
  return boundary;
}

// Moves the points of [first, last) for which `low` holds before the others, on the pool's
// threads, and returns where the others begin. Each step partitions a stretch of its own; then
// the stretches' points that lie on the wrong side of the boundary change places in pairs.
template <typename Low>
TablePoint* ParallelPartition(TablePoint* first, TablePoint* last, const Low& low, TaskPool& pool) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  const std::size_t stretches = (n + kStep - 1) / kStep;
  std::vector<std::size_t> lows(stretches);
  pool.For(n, kStep, [&](std::size_t begin, std::size_t end) {
    lows[begin / kStep] = static_cast<std::size_t>(Partition(first + begin, first + end, low) - (first + begin));
  });
  std::size_t boundary = 0;
  for (const std::size_t count : lows) boundary += count;
  // The runs of others before the boundary and of lows after it, as many of each.
  struct Run {
    std::size_t begin, end;
  };
  std::vector<Run> highs, lows_after;
  for (std::size_t k = 0; k < stretches; ++k) {
    const std::size_t begin = k * kStep, split = begin + lows[k], end = std::min(begin + kStep, n);
    if (split < std::min(end, boundary)) highs.push_back({split, std::min(end, boundary)});
    if (std::max(begin, boundary) < split) lows_after.push_back({std::max(begin, boundary), split});
  }
  auto counts_before = [](const std::vector<Run>& runs) {
    std::vector<std::size_t> before(runs.size() + 1, 0);
    for (std::size_t r = 0; r < runs.size(); ++r) before[r + 1] = before[r] + runs[r].end - runs[r].begin;
    return before;
  };
  const std::vector<std::size_t> highs_before = counts_before(highs);
  const std::vector<std::size_t> lows_before = counts_before(lows_after);
  // The j-th misplaced other changes places with the j-th misplaced low.
  auto place = [](const std::vector<Run>& runs, const std::vector<std::size_t>& before, std::size_t j) {
    const std::size_t r =
        static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), j) - before.begin()) - 1;
    return std::pair{r, runs[r].begin + (j - before[r])};
  };
  pool.For(highs_before.back(), kStep, [&](std::size_t j, std::size_t j_end) {
    auto [h, hi] = place(highs, highs_before, j);
    auto [l, li] = place(lows_after, lows_before, j);
    while (j < j_end) {
      const std::size_t count = std::min({highs[h].end - hi, lows_after[l].end - li, j_end - j});
      std::swap_ranges(first + hi, first + hi + count, first + li);
      j += count;
      hi += count;
      li += count;
      if (hi == highs[h].end && h + 1 < highs.size()) hi = highs[++h].begin;
      if (li == lows_after[l].end && l + 1 < lows_after.size()) li = lows_after[++l].begin;
    }
  });
  return first + boundary;
}

// std::nth_element by `key`. While the range is large, two keys sampled a little below and
// above the one sought fence a band that holds it, the range is partitioned around them, and
// only the band is left to select from.
template <typename Key>
void SelectNth(TablePoint* first, TablePoint* nth, TablePoint* last, const Key& key) {
  constexpr std::size_t kSample = 256, kFence = 12;
  while (last - first > 4096) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    double sample[kSample];
    for (std::size_t i = 0; i < kSample; ++i) sample[i] = key(first[(i * n + SplitMix64(i) % n) / kSample]);
    std::sort(sample, sample + kSample);
    const std::size_t rank = static_cast<std::size_t>(nth - first) * kSample / n;
    const double lo = sample[rank > kFence ? rank - kFence : 0];
    const double hi = sample[std::min(rank + kFence, kSample - 1)];
    auto below = [&](const TablePoint& p) { return key(p) < lo; };
    auto within = [&](const TablePoint& p) { return key(p) <= hi; };
    TablePoint* const band = Partition(first, last, below);
    if (nth < band) {  // below the band after all
      last = band;
      continue;
    }
    TablePoint* const above = Partition(band, last, within);
    if (nth >= above) {
      first = above;
      continue;
    }
    if (lo == hi) return;  // all of the band alike
    if (band == first && above == last) break;  // few keys, all in the band
    first = band;
    last = above;
  }
  // Then quickselect around a median of three, falling back on std::nth_element if the pivots
  // keep choosing badly.
  for (int rounds = 0; last - first > 16; ++rounds) {
    if (rounds == 64) {
      std::nth_element(first, nth, last, [&](const TablePoint& a, const TablePoint& b) { return key(a) < key(b); });
      return;
    }
    const double a = key(first[0]), b = key(first[(last - first) / 2]), c = key(last[-1]);
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    TablePoint* const equal = Partition(first, last, [&](const TablePoint& p) { return key(p) < pivot; });
    if (nth < equal) {
      last = equal;
      continue;
    }
    first = Partition(equal, last, [&](const TablePoint& p) { return key(p) <= pivot; });
    if (nth < first) return;  // among the pivot's equals
  }
  std::sort(first, last, [&](const TablePoint& x, const TablePoint& y) { return key(x) < key(y); });
}

// The box of the points [first, last).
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

// The same on the pool's threads.
template <typename Box>
Box BoxOf(const TablePoint* first, const TablePoint* last, TaskPool& pool) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  if (n <= kShared) return BoxOf<Box>(first, last);
  std::vector<Box> boxes((n + kStep - 1) / kStep);
  pool.For(n, kStep, [&](std::size_t begin, std::size_t end) {
    boxes[begin / kStep] = BoxOf<Box>(first + begin, first + end);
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

// Half the sides of a box: never infinite, for boxes out to the largest doubles.
template <typename Box>
double HalfWidth(const Box& b) {
  return b.x_hi / 2 - b.x_lo / 2;
}
template <typename Box>
double HalfHeight(const Box& b) {
  return b.y_hi / 2 - b.y_lo / 2;
}

// The cell of `v` among `cells` cells from `lo`, `scale` cells to a half unit, the outside
// clamped to the edges.
std::uint32_t CellAlong(double v, double lo, double scale, std::uint32_t cells) {
  const double f = (v / 2 - lo / 2) * scale;
  return f > 0 ? static_cast<std::uint32_t>(std::min(f, cells - 1.0)) : 0;  // 0 for NaN too
}

}  // namespace

// One query: the best record so far, judged as the single query judges records, and the
// squared distances that bound what can still be picked.
//
// A record is picked by its rounded distance sqrt(sq). Doubles of sq that round to one distance
// lie within a relative 2^-51 of each other: one a relative 2^-50 below the best's squared
// distance is surely nearer, one as far above it surely farther, and only those between take
// the square roots (and a few of the least doubles more, for squares that underflow). The bounds
// of boxes take no margin: the differences and squares of the query round monotonically, so no
// point in a box has a smaller computed squared distance than the box's nearest corner.
// (The K nearest would keep the K best in a heap, bounded by the worst of them.)
class PointIndex::Search {
 public:
  Search(const PointIndex& index, double px, double py) : index_(index), px_(px), py_(py) {}

  // No point in `box` lies at a computed squared distance from P below this.
  double Reach(const Box& box) const {
    const double ox = std::max({0.0, box.x_lo - px_, px_ - box.x_hi});
    const double oy = std::max({0.0, box.y_lo - py_, py_ - box.y_hi});
    return ox * ox + oy * oy;
  }

  bool Holds(const Box& box) const {
    return box.x_lo <= px_ && px_ <= box.x_hi && box.y_lo <= py_ && py_ <= box.y_hi;
  }

  // No point outside the subtree of `box` can still be picked: P lies in it, and every side of it
  // is farther than the bound. A point outside lies on or beyond one of the sides, as the splits
  // of the tree separate it.
  bool Encloses(const Box& box) const {
    const double gap = std::min({px_ - box.x_lo, box.x_hi - px_, py_ - box.y_lo, box.y_hi - py_});
    return gap >= 0 && gap * gap > bound_;  // the square rounds monotonically too
  }

  // Looks into `node`, whose points lie at least `reach` away squared: the nearer child first.
  void Visit(std::uint32_t node, double reach) {
    if (!(reach <= bound_)) return;
    if (node >= index_.inner_nodes()) {
      ScanLeaf(node - index_.inner_nodes());
      return;
    }
    // At best a tie, and none of its points before the best in the file.
    if (reach >= tie_from_ && index_.first_[node] > best_offset_) return;
    const Children& children = index_.children_[node];
    const double reach0 = Reach(children.box[0]), reach1 = Reach(children.box[1]);
    if (reach0 <= reach1) {
      Visit(2 * node + 1, reach0);
      Visit(2 * node + 2, reach1);
    } else {
      Visit(2 * node + 2, reach1);
      Visit(2 * node + 1, reach0);
    }
  }

  // The leaf's nearest point first, found without a branch, then any others that the bound it
  // sets lets in, which the second least distance mostly shows to be none.
  void ScanLeaf(std::uint32_t leaf) {
    const TablePoint* const first = index_.points_.data() + index_.LeafStart(leaf);
    const TablePoint* const last = index_.points_.data() + index_.LeafStart(leaf + 1);
    double least = kInf, second = kInf;
    const TablePoint* nearest = first;
    for (const TablePoint* p = first; p < last; ++p) {
      const double sq = SquaredDistance(*p);
      second = std::min(second, std::max(least, sq));
      nearest = sq < least ? p : nearest;
      least = std::min(least, sq);
    }
    if (!(least <= bound_)) return;  // never infinity: a bound is finite
    Offer(static_cast<std::uint32_t>(nearest - index_.points_.data()), least);
    if (!(second <= bound_)) return;
    for (const TablePoint* p = first; p < last; ++p) {
      const double sq = SquaredDistance(*p);
      if (sq <= bound_ && p != nearest) Offer(static_cast<std::uint32_t>(p - index_.points_.data()), sq);
    }
  }

  std::uint32_t best() const { return best_; }

 private:
  double SquaredDistance(const TablePoint& p) const {
    return pointtool::SquaredDistance({px_, py_}, {p.x, p.y});
  }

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
  const double px_, py_;
  std::uint32_t best_ = kNone;
  std::uint64_t best_offset_ = std::numeric_limits<std::uint64_t>::max();
  double best_sq_ = kInf;
  double bound_ = kMaxFinite;  // a squared distance above this is never picked
  double clear_ = kInf;        // one below this is nearer than the best
  double tie_from_ = kInf;     // one from this up is at least as far as the best
  bool exact_ = false;         // the three above are exact, not a margin away
};

PointIndex::PointIndex(std::vector<TablePoint> points, unsigned threads) : points_(std::move(points)) {
  TaskPool::Run(std::max(threads, 1u), [this](TaskPool& pool) {
    // Points of equal coordinates lie in one leaf unless a split falls between equal keys; only
    // then, or when a leaf holds such points, are the first of them kept and the tree made anew.
    while (Build(pool) && KeepFirstOfEqual(points_, pool)) {
    }
    BuildStarts(pool);
  });
}

bool PointIndex::Build(TaskPool& pool) {
  const std::size_t n = points_.size();
  box_ = BoxOf<Box>(points_.data(), points_.data() + n, pool);
  // The top levels on all threads, a node at a time, until there are nodes enough for every
  // thread to build whole subtrees.
  top_levels_ = 0;
  while ((std::size_t{1} << top_levels_) < std::size_t{4} * pool.size() && (n >> top_levels_) > kShared) {
    ++top_levels_;
  }
  const std::uint32_t tops = std::uint32_t{1} << top_levels_;
  top_start_.assign(tops + 1, 0);
  top_start_[tops] = static_cast<std::uint32_t>(n);
  std::vector<Box> top_boxes(2 * std::size_t{tops} - 1);  // by node
  top_boxes[0] = box_;
  depth_ = top_levels_;  // for LeafStart while the top levels are made
  for (unsigned level = 0; level < top_levels_; ++level) {
    const std::uint32_t begin = (std::uint32_t{1} << level) - 1;
    pool.For(std::size_t{1} << level, 1, [&](std::size_t k, std::size_t) {
      const std::uint32_t node = begin + static_cast<std::uint32_t>(k);
      SplitTop(node, level, top_boxes[node], pool, &top_boxes[2 * node + 1]);
    });
  }
  // Below them, as many levels as all points would need in halves: the larger top nodes hold
  // a few more points a leaf.
  while (((n + (std::size_t{1} << depth_) - 1) >> depth_) > kLeafPoints) ++depth_;
  children_.reset(new Children[inner_nodes()]);
  first_.reset(new std::uint64_t[inner_nodes()]);
  for (std::uint32_t node = 0; node + 1 < tops; ++node) {
    children_[node] = {{top_boxes[2 * node + 1], top_boxes[2 * node + 2]}};
  }
  std::atomic<bool> tied{false};
  pool.For(tops, 1, [&](std::size_t t, std::size_t) {
    struct Item {
      std::uint32_t node;
      unsigned level;
    };
    Item stack[64];
    std::size_t size = 0;
    stack[size++] = {tops - 1 + static_cast<std::uint32_t>(t), top_levels_};
    bool meet = false;
    while (size > 0) {  // depth first
      const Item item = stack[--size];
      if (item.level == depth_) continue;
      meet |= BuildNode(item.node, item.level, BoxOfNode(item.node));
      stack[size++] = {2 * item.node + 2, item.level + 1};
      stack[size++] = {2 * item.node + 1, item.level + 1};
    }
    if (meet) tied.store(true, std::memory_order_relaxed);
  });
  for (std::uint32_t node = 0; node + 1 < tops; ++node) {
    const Children& c = children_[node];
    if (c.box[0].x_hi == c.box[1].x_lo || c.box[0].y_hi == c.box[1].y_lo) tied = true;
  }
  return BuildFirsts(pool) || tied.load();
}

void PointIndex::SplitTop(std::uint32_t node, unsigned level, const Box& box, TaskPool& pool, Box* boxes) {
  const unsigned below = top_levels_ - level;
  const std::uint32_t t = (node - ((std::uint32_t{1} << level) - 1)) << below;
  TablePoint* const first = points_.data() + top_start_[t];
  TablePoint* const last = points_.data() + top_start_[t + (std::uint32_t{1} << below)];
  TablePoint* const mid = first + (last - first) / 2;
  // Along the wider side, at a sampled median: below it to the first child, above it to the
  // second, and those equal to it to either, as makes the halves nearest alike.
  const bool along_x = HalfWidth(box) >= HalfHeight(box);
  auto key = [along_x](const TablePoint& p) { return along_x ? p.x : p.y; };
  constexpr std::size_t kSample = 1024;
  const std::size_t n = static_cast<std::size_t>(last - first);
  double sample[kSample];
  for (std::size_t i = 0; i < kSample; ++i) sample[i] = key(first[(i * n + SplitMix64(i) % n) / kSample]);
  std::nth_element(sample, sample + kSample / 2, sample + kSample);
  const double pivot = sample[kSample / 2];
  TablePoint* split = ParallelPartition(first, last, [&](const TablePoint& p) { return key(p) < pivot; }, pool);
  if (split < mid) {
    split = std::min(mid, ParallelPartition(split, last, [&](const TablePoint& p) { return key(p) <= pivot; }, pool));
  }
  const std::ptrdiff_t quarter = (last - first) / 4;
  if (split - first < quarter || last - split < quarter) {
    SelectNth(first, mid, last, key);  // a sample far from the middle: the median itself
    split = mid;
  }
  top_start_[t + (std::uint32_t{1} << (below - 1))] = static_cast<std::uint32_t>(split - points_.data());
  boxes[0] = BoxOf<Box>(first, split, pool);
  boxes[1] = BoxOf<Box>(split, last, pool);
}

bool PointIndex::BuildNode(std::uint32_t node, unsigned level, const Box& box) {
  const unsigned below = depth_ - level;  // levels of leaves under it
  const std::uint64_t leaf = std::uint64_t{node - ((std::uint32_t{1} << level) - 1)} << below;
  TablePoint* const first = points_.data() + LeafStart(leaf);
  TablePoint* const last = points_.data() + LeafStart(leaf + (std::uint64_t{1} << below));
  TablePoint* const mid = points_.data() + LeafStart(leaf + (std::uint64_t{1} << (below - 1)));
  // Along the wider side.
  const bool along_x = HalfWidth(box) >= HalfHeight(box);
  if (along_x) {
    SelectNth(first, mid, last, [](const TablePoint& p) { return p.x; });
  } else {
    SelectNth(first, mid, last, [](const TablePoint& p) { return p.y; });
  }
  Children& children = children_[node];
  children.box[0] = BoxOf<Box>(first, mid);
  children.box[1] = BoxOf<Box>(mid, last);
  return along_x ? children.box[0].x_hi == children.box[1].x_lo : children.box[0].y_hi == children.box[1].y_lo;
}

bool PointIndex::BuildFirsts(TaskPool& pool) {
  const std::uint32_t inner = inner_nodes();
  // The nodes just above the leaves from their points, then each level from the one below.
  std::atomic<bool> equal{false};
  auto least_of_leaf = [this, inner, &equal](std::uint32_t node) {
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    const TablePoint* const first = points_.data() + LeafStart(node - inner);
    const TablePoint* const last = points_.data() + LeafStart(node - inner + 1);
    bool same = false;
    for (const TablePoint* p = first; p < last; ++p) {
      least = std::min(least, p->offset);
      for (const TablePoint* q = first; q < p; ++q) same |= SameCoordinates(*p, *q);
    }
    if (same) equal.store(true, std::memory_order_relaxed);
    return least;
  };
  if (inner == 0) {
    least_of_leaf(0);
    return equal.load();
  }
  const std::uint32_t lowest = (inner - 1) / 2;
  pool.For(inner - lowest, 1024, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const std::uint32_t node = lowest + static_cast<std::uint32_t>(k);
      first_[node] = std::min(least_of_leaf(2 * node + 1), least_of_leaf(2 * node + 2));
    }
  });
  for (std::uint32_t node = lowest; node-- > 0;) {
    first_[node] = std::min(first_[2 * node + 1], first_[2 * node + 2]);
  }
  return equal.load();
}

std::size_t PointIndex::StartCell(double px, double py) const {
  return std::size_t{CellAlong(py, start_box_.y_lo, start_scale_y_, start_y_)} * start_x_ +
         CellAlong(px, start_box_.x_lo, start_scale_x_, start_x_);
}

void PointIndex::BuildStarts(TaskPool& pool) {
  start_box_ = points_.size() > kStartSample ? CoreBox() : box_;
  SizeStarts();
  starts_.assign(std::size_t{start_x_} * start_y_, kUnsetStart);
  if (inner_nodes() == 0) return;
  // Each cell's leaf: the one whose box holds the cell's centre, found from the leaves, and for
  // the centres in no leaf's box the one found down from the root towards them.
  StartsFromLeaves(pool);
  StartsFromRoot(pool);
}

PointIndex::Box PointIndex::CoreBox() const {
  constexpr std::size_t kOutside = kStartSample / 200;
  const std::size_t n = points_.size();
  double xs[kStartSample], ys[kStartSample];
  for (std::size_t i = 0; i < kStartSample; ++i) {
    const TablePoint& p = points_[(i * n + SplitMix64(i) % n) / kStartSample];
    xs[i] = p.x;
    ys[i] = p.y;
  }
  for (double* v : {xs, ys}) {
    std::nth_element(v, v + kOutside, v + kStartSample);
    std::nth_element(v + kOutside + 1, v + kStartSample - 1 - kOutside, v + kStartSample);
  }
  return {xs[kOutside], ys[kOutside], xs[kStartSample - 1 - kOutside], ys[kStartSample - 1 - kOutside]};
}

void PointIndex::SizeStarts() {
  const double cells = kStartsPerLeaf * (inner_nodes() + 1.0);
  const CellGrid grid = SquareCells(cells, HalfWidth(start_box_), HalfHeight(start_box_));
  start_x_ = grid.columns;
  start_y_ = grid.rows;
  start_scale_x_ = grid.scale_x;
  start_scale_y_ = grid.scale_y;
}

double PointIndex::StartCentreX(std::uint32_t i) const {
  const double w = HalfWidth(start_box_), f = (i + 0.5) / start_x_;
  return start_box_.x_lo + w * f + w * f;
}

double PointIndex::StartCentreY(std::uint32_t j) const {
  const double h = HalfHeight(start_box_), f = (j + 0.5) / start_y_;
  return start_box_.y_lo + h * f + h * f;
}

void PointIndex::StartsFromLeaves(TaskPool& pool) {
  const std::uint32_t inner = inner_nodes();
  pool.For(std::size_t{inner} + 1, 1024, [&](std::size_t first, std::size_t last) {
    for (std::size_t leaf = first; leaf < last; ++leaf) {
      const std::uint32_t node = inner + static_cast<std::uint32_t>(leaf);
      const Box& box = BoxOfNode(node);
      // The cells about the box, each centre checked as the lookup computes it.
      const std::uint32_t i0 = CellAlong(box.x_lo, start_box_.x_lo, start_scale_x_, start_x_);
      const std::uint32_t i1 = CellAlong(box.x_hi, start_box_.x_lo, start_scale_x_, start_x_);
      const std::uint32_t j0 = CellAlong(box.y_lo, start_box_.y_lo, start_scale_y_, start_y_);
      const std::uint32_t j1 = CellAlong(box.y_hi, start_box_.y_lo, start_scale_y_, start_y_);
      for (std::uint32_t j = j0; j <= j1; ++j) {
        const double cy = StartCentreY(j);
        if (cy < box.y_lo || cy > box.y_hi) continue;
        for (std::uint32_t i = i0; i <= i1; ++i) {
          const double cx = StartCentreX(i);
          if (cx < box.x_lo || cx > box.x_hi) continue;
          // Two leaves' boxes share at most a side: either leaf will do for a centre on it.
          std::atomic_ref<std::uint32_t>(starts_[std::size_t{j} * start_x_ + i]).store(node, std::memory_order_relaxed);
        }
      }
    }
  });
}

void PointIndex::StartsFromRoot(TaskPool& pool) {
  const std::uint32_t inner = inner_nodes();
  pool.For(starts_.size(), 4096, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      if (starts_[c] != kUnsetStart) continue;
      const Search toward(*this, StartCentreX(static_cast<std::uint32_t>(c % start_x_)),
                          StartCentreY(static_cast<std::uint32_t>(c / start_x_)));
      std::uint32_t node = 0;
      while (node < inner) {
        const Children& children = children_[node];
        node = 2 * node + (toward.Reach(children.box[0]) <= toward.Reach(children.box[1]) ? 1 : 2);
      }
      starts_[c] = node;
    }
  });
}

std::uint32_t PointIndex::Nearest(double px, double py) const {
  if (points_.empty()) return kNone;
  Search search(*this, px, py);
  // The leaf of P's start cell; from it up to the lowest node whose box holds P (the root for a
  // P outside all points), that node's subtree, nearer child first; then each node further up
  // with its other child's subtree, until a node holds all that can still be picked.
  std::uint32_t node = starts_[StartCell(px, py)];
  // What the way up mostly reads, the leaf's neighbour and the boxes above it, fetched at once
  // rather than one miss after another.
  if (node > 0) {
    auto fetch_leaf = [this](std::uint32_t leaf) {
      const char* const first = reinterpret_cast<const char*>(points_.data() + LeafStart(leaf));
      for (std::size_t line = 0; line < kLeafPoints * sizeof(TablePoint); line += 64) {
        __builtin_prefetch(first + line);
      }
    };
    fetch_leaf(node - inner_nodes());
    fetch_leaf((node % 2 == 1 ? node + 1 : node - 1) - inner_nodes());
    for (std::uint32_t up = (node - 1) / 2, k = 0; k < 3; up = (up - 1) / 2, ++k) {
      __builtin_prefetch(&children_[up]);
      if (up == 0) break;
    }
  }
  // The start leaf at once, while its box comes in: mostly it is where P lies.
  search.ScanLeaf(node - inner_nodes());
  const std::uint32_t start = node;
  while (node != 0 && !search.Holds(BoxOfNode(node))) node = (node - 1) / 2;
  if (node != start) search.Visit(node, search.Reach(BoxOfNode(node)));
  while (node != 0 && !search.Encloses(BoxOfNode(node))) {
    const std::uint32_t sibling = node % 2 == 1 ? node + 1 : node - 1;
    search.Visit(sibling, search.Reach(BoxOfNode(sibling)));
    node = (node - 1) / 2;
  }
  return search.best();
}

}  // namespace pointtool
