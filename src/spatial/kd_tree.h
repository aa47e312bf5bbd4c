// A k-d tree over points that it holds in its own order: a complete binary tree, node k's
// children 2k + 1 and 2k + 2, each node a run of the points and the box of them, built on many
// threads. A search offers the caller every point within a bound that the caller tightens as it
// goes. Boxes bound their points exactly, and the distances to a box and to a point round alike,
// so the search passes over no point whose computed squared distance is within the bound: the
// caller's margins are its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/task_pool.h"

namespace pointtool::spatial {

// What a tree holds its points in: kDims coordinates of type Coord each, read by at(i, d), and
// swap(i, j), which moves everything kept per point along with them.
//
//   struct Store {
//     using Coord = ...;
//     static constexpr int kDims = ...;
//     std::size_t size() const;
//     Coord at(std::size_t i, int d) const;
//     void swap(std::size_t i, std::size_t j);
//   };

// Policies an offer (see Tree::Search) may take up. A search for one nearest point, whose bound
// falls with nearly every better point offered, scans a leaf for its least distance without a
// branch and offers that first, then only what the bound it sets still lets in.
template <typename Offer>
concept OffersLeastFirst = requires { requires Offer::kLeastFirst; };
// One that needs the first point in some order (the file's) among equals passes over a subtree
// when Skips(reach, first) holds: no point of it is nearer than `reach`, and the least rank of
// its points, which BuildFirsts() keeps per node, is `first`.
template <typename Offer>
concept SkipsByFirst = requires(const Offer& o, double reach, std::uint64_t first) {
  { o.Skips(reach, first) } -> std::convertible_to<bool>;
};

template <typename Coord, int kDims>
struct Box {
  Coord lo[kDims], hi[kDims];
};

template <typename Store>
class Tree {
 public:
  using Coord = typename Store::Coord;
  static constexpr int kDims = Store::kDims;
  using Box = spatial::Box<Coord, kDims>;

  Tree() = default;

  // Reorders the points of `store` into the tree's order and builds it, on up to `threads`
  // threads, with at most `leaf_points` (> 0) points a leaf and more than half as many, but in a
  // tree of one leaf. Holds a box per node: 2 sizeof(Box) / (0.75 leaf_points) bytes a point,
  // about.
  void Build(Store& store, unsigned threads, std::size_t leaf_points) {
    TaskPool::Run(threads, [&](TaskPool& pool) { Build(store, pool, leaf_points); });
  }
  // The same on the threads of `pool`, which are started once for all the build's passes.
  void Build(Store& store, TaskPool& pool, std::size_t leaf_points) {
    pool_ = &pool;
    struct Done {
      TaskPool*& pool;
      ~Done() { pool = nullptr; }
    } done{pool_};
    const unsigned threads = pool.size();
    count_ = store.size();
    depth_ = 0;
    ties_ = false;
    firsts_.reset();
    while (((count_ + (std::size_t{1} << depth_) - 1) >> depth_) > leaf_points) ++depth_;
    pairs_.reset(new Pair[std::size_t{1} << depth_]);
    if (count_ == 0) return;
    box(0) = BoxOf(store, 0, count_, threads);
    // The top levels a node at a time, their nodes shared among the threads, until there are
    // enough for each thread to build whole subtrees.
    unsigned top = 0;
    while (top < depth_ && (std::size_t{1} << top) < std::size_t{4} * threads && (count_ >> top) > (1u << 16)) ++top;
    for (unsigned level = 0; level < top; ++level) {
      const std::size_t first = (std::size_t{1} << level) - 1;
      pool_->For(std::size_t{1} << level, 1, [&](std::size_t k, std::size_t) {
        Split(store, static_cast<std::uint32_t>(first + k), level, threads >> level);
      });
    }
    const std::size_t first = (std::size_t{1} << top) - 1;
    pool_->For(std::size_t{1} << top, 1, [&](std::size_t k, std::size_t) {
      BuildBelow(store, static_cast<std::uint32_t>(first + k), top);
    });
  }

  std::size_t size() const { return count_; }
  unsigned depth() const { return depth_; }
  std::uint32_t inner_nodes() const { return (std::uint32_t{1} << depth_) - 1; }
  // Where the points of node `node`, at `level`, begin and end.
  std::pair<std::size_t, std::size_t> RangeOf(std::uint32_t node, unsigned level) const {
    const unsigned below = depth_ - level;
    const std::uint64_t leaf = std::uint64_t{node - ((std::uint32_t{1} << level) - 1)} << below;
    return {LeafStart(leaf), LeafStart(leaf + (std::uint64_t{1} << below))};
  }
  const Box& box(std::uint32_t node) const { return pairs_[(node + 1) / 2].box[(node + 1) % 2]; }
  // Whether some split of the last Build() fell between points of equal coordinate along it,
  // which is where copies of one point can lie apart, in two subtrees.
  bool split_ties() const { return ties_; }

  // Keeps per inner node the least rank(i) of its points (i in the tree's order), for offers
  // that skip by it; on the pool's threads, 8 bytes an inner node.
  template <typename Rank>
  void BuildFirsts(const Rank& rank, TaskPool& pool) {
    const std::uint32_t inner = inner_nodes();
    firsts_.reset(new std::uint64_t[inner]);
    if (inner == 0) return;
    const std::uint32_t lowest = (inner - 1) / 2;  // the level just above the leaves
    pool.For(inner - lowest, 1024, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        const std::uint32_t node = lowest + static_cast<std::uint32_t>(k);
        const auto [begin, end] = RangeOf(node, depth_ - 1);
        std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = begin; i < end; ++i) least = std::min<std::uint64_t>(least, rank(i));
        firsts_[node] = least;
      }
    });
    for (std::uint32_t node = lowest; node-- > 0;) {
      firsts_[node] = std::min(firsts_[2 * node + 1], firsts_[2 * node + 2]);
    }
  }

  // Offers every point whose squared distance from q (as distance.Of(i) computes it) is at most
  // the bound when the search meets it, first `bound` and then what each offer(i, sq) returns (a
  // bound never greater). Returns the bound at the end: every point within it was offered.
  //
  // The search starts at leaf node `start` (a node from inner_nodes() on; any will do, and one
  // about q is fastest) and climbs from it, looking into each node's sibling on the way up, until
  // a node's box holds all that the bound lets in.
  template <typename Distance, typename Offer>
  double Search(const Distance& distance, double bound, std::uint32_t start, Offer& offer) const {
    if (count_ == 0) return bound;
    Searcher<Distance, Offer> search{*this, distance, offer, bound};
    std::uint32_t node = start;
    search.Visit(node, depth_, 0);
    // A point outside a node's subtree lies on or beyond a side of its box, as the splits above
    // it separate them; so once q lies in the box and every side is beyond the bound, none can
    // be let in.
    for (unsigned level = depth_; level > 0 && !distance.Encloses(box(node), search.bound); --level) {
      const std::uint32_t sibling = node % 2 == 1 ? node + 1 : node - 1;
      search.Visit(sibling, level, distance.Reach(box(sibling)));
      node = (node - 1) / 2;
    }
    return search.bound;
  }

  // The leaf node that a search towards `distance`'s point goes down to, the nearer box first.
  template <typename Distance>
  std::uint32_t LeafToward(const Distance& distance) const {
    std::uint32_t node = 0;
    for (unsigned level = 0; level < depth_; ++level) {
      node = 2 * node + (distance.Reach(box(2 * node + 1)) <= distance.Reach(box(2 * node + 2)) ? 1 : 2);
    }
    return node;
  }

 private:
  struct alignas(sizeof(Box) * 2 == 64 ? 64 : alignof(Box)) Pair {  // siblings together
    Box box[2];
  };

  template <typename Distance, typename Offer>
  struct Searcher {
    const Tree& tree;
    const Distance& distance;
    Offer& offer;
    double bound;

    void Visit(std::uint32_t node, unsigned level, double reach) {
      if (!(reach <= bound)) return;
      if (level == tree.depth_) {
        ScanLeaf(node, level);
        return;
      }
      if constexpr (SkipsByFirst<Offer>) {
        if (tree.firsts_ && offer.Skips(reach, tree.firsts_[node])) return;
      }
      const double reach0 = distance.Reach(tree.box(2 * node + 1));
      const double reach1 = distance.Reach(tree.box(2 * node + 2));
      if (reach0 <= reach1) {
        Visit(2 * node + 1, level + 1, reach0);
        Visit(2 * node + 2, level + 1, reach1);
      } else {
        Visit(2 * node + 2, level + 1, reach1);
        Visit(2 * node + 1, level + 1, reach0);
      }
    }

    void ScanLeaf(std::uint32_t node, unsigned level) {
      const auto [first, last] = tree.RangeOf(node, level);
      if constexpr (OffersLeastFirst<Offer>) {
        double least = std::numeric_limits<double>::infinity(), second = least;
        std::size_t nearest = first;
        for (std::size_t i = first; i < last; ++i) {
          const double sq = distance.Of(i);
          second = std::min(second, std::max(least, sq));
          nearest = sq < least ? i : nearest;
          least = std::min(least, sq);
        }
        if (!(least <= bound)) return;
        bound = offer(nearest, least);
        // The second least mostly shows that nothing more gets in.
        if (!(second <= bound)) return;
        for (std::size_t i = first; i < last; ++i) {
          const double sq = distance.Of(i);
          if (sq <= bound && i != nearest) bound = offer(i, sq);
        }
      } else {
        for (std::size_t i = first; i < last; ++i) {
          const double sq = distance.Of(i);
          if (sq <= bound) bound = offer(i, sq);
        }
      }
    }
  };

  // Leaves of the same subtree hold runs one after another, each about count_ / 2^depth_ long.
  std::size_t LeafStart(std::uint64_t leaf) const { return static_cast<std::size_t>((leaf * count_) >> depth_); }

  Box& box(std::uint32_t node) { return pairs_[(node + 1) / 2].box[(node + 1) % 2]; }

  static Box BoxOf(const Store& store, std::size_t first, std::size_t last) {
    Box b;
    for (int d = 0; d < kDims; ++d) {
      b.lo[d] = std::numeric_limits<Coord>::infinity();
      b.hi[d] = -std::numeric_limits<Coord>::infinity();
    }
    for (std::size_t i = first; i < last; ++i) {
      for (int d = 0; d < kDims; ++d) {
        const Coord v = store.at(i, d);
        b.lo[d] = std::min(b.lo[d], v);
        b.hi[d] = std::max(b.hi[d], v);
      }
    }
    return b;
  }

  // The same on up to `threads` threads, a block of points each at a time.
  Box BoxOf(const Store& store, std::size_t first, std::size_t last, unsigned threads) const {
    constexpr std::size_t kBlock = std::size_t{1} << 14;
    if (threads <= 1 || last - first <= 4 * kBlock) return BoxOf(store, first, last);
    std::vector<Box> boxes((last - first + kBlock - 1) / kBlock);
    pool_->For(boxes.size(), 1, [&](std::size_t b, std::size_t) {
      const std::size_t begin = first + b * kBlock;
      boxes[b] = BoxOf(store, begin, std::min(begin + kBlock, last));
    });
    Box box = boxes[0];
    for (const Box& b : boxes) {
      for (int d = 0; d < kDims; ++d) {
        box.lo[d] = std::min(box.lo[d], b.lo[d]);
        box.hi[d] = std::max(box.hi[d], b.hi[d]);
      }
    }
    return box;
  }

  // Splits inner node `node` at `level`, whose box is set, along its box's widest side at the
  // median, and sets its children's boxes; on up to `threads` threads.
  void Split(Store& store, std::uint32_t node, unsigned level, unsigned threads = 1) {
    const auto [first, last] = RangeOf(node, level);
    const std::size_t mid = RangeOf(2 * node + 1, level + 1).second;
    const Box& b = box(node);
    int along = 0;
    Coord widest = -1;
    for (int d = 0; d < kDims; ++d) {
      // Halves, so that the width of a box out to the largest values is finite.
      const Coord width = b.hi[d] / 2 - b.lo[d] / 2;
      if (width > widest) {
        widest = width;
        along = d;
      }
    }
    if (threads > 1) {
      SelectNthShared(store, first, mid, last, along, threads);
    } else {
      SelectNth(store, first, mid, last, along);
    }
    box(2 * node + 1) = BoxOf(store, first, mid, threads);
    box(2 * node + 2) = BoxOf(store, mid, last, threads);
    if (box(2 * node + 1).hi[along] == box(2 * node + 2).lo[along]) {
      std::atomic_ref<bool>(ties_).store(true, std::memory_order_relaxed);
    }
  }

  // The subtree of `node` at `level`, depth first.
  void BuildBelow(Store& store, std::uint32_t node, unsigned level) {
    if (level == depth_) return;
    Split(store, node, level);
    BuildBelow(store, 2 * node + 1, level + 1);
    BuildBelow(store, 2 * node + 2, level + 1);
  }

  // Moves the points [first, last) for which low(i) holds before the others and returns where
  // the others begin: without a branch on low(i), whose outcome is a coin toss for most points
  // about a median.
  template <typename Low>
  static std::size_t PartitionRun(Store& store, std::size_t first, std::size_t last, const Low& low) {
    std::size_t boundary = first;  // [first, boundary) low, [boundary, i) not
    for (std::size_t i = first; i < last; ++i) {
      const bool is_low = low(i);
      store.swap(i, boundary);
      boundary += is_low;
    }
    return boundary;
  }

  // Moves the points [first, last) so that none before `nth` has a greater coordinate `d` than
  // the one at nth, and none after it a less: std::nth_element over all that the store keeps
  // per point. While the range is large, two values sampled a little below and above the one
  // sought fence a band that holds it, and only the band is left to select from; then
  // quickselect about a median of three, the three taken from about the range so that no order
  // of the points given makes it choose badly time after time.
  static void SelectNth(Store& store, std::size_t first, std::size_t nth, std::size_t last, int d) {
    SelectNthAlong(store, first, nth, last, d, std::make_integer_sequence<int, kDims>{});
  }
  // With the coordinate a constant of each loop, which a store's at() can then pick at no cost.
  template <int... kD>
  static void SelectNthAlong(Store& store, std::size_t first, std::size_t nth, std::size_t last, int d,
                             std::integer_sequence<int, kD...>) {
    ((d == kD ? SelectNthAlong<kD>(store, first, nth, last) : void()), ...);
  }
  template <int d>
  static void SelectNthAlong(Store& store, std::size_t first, std::size_t nth, std::size_t last) {
    constexpr std::size_t kSample = 256, kFence = 12;
    std::uint64_t seed = 0x9E3779B97F4A7C15u ^ last;
    auto draw = [&seed](std::size_t n) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      return static_cast<std::size_t>((seed >> 33) % n);
    };
    while (last - first > 4096) {
      const std::size_t n = last - first;
      Coord sample[kSample];
      for (std::size_t k = 0; k < kSample; ++k) sample[k] = store.at(first + (k * n + draw(n)) / kSample, d);
      std::sort(sample, sample + kSample);
      const std::size_t rank = (nth - first) * kSample / n;
      const Coord lo = sample[rank > kFence ? rank - kFence : 0];
      const Coord hi = sample[std::min(rank + kFence, kSample - 1)];
      const std::size_t band = PartitionRun(store, first, last, [&](std::size_t i) { return store.at(i, d) < lo; });
      if (nth < band) {
        last = band;
        continue;
      }
      const std::size_t above = PartitionRun(store, band, last, [&](std::size_t i) { return store.at(i, d) <= hi; });
      if (nth >= above) {
        first = above;
        continue;
      }
      if (lo == hi) return;  // all of the band alike
      if (band == first && above == last) break;  // few values, all in the band
      first = band;
      last = above;
    }
    while (last - first > 16) {
      const std::size_t n = last - first;
      std::size_t at[3];
      for (std::size_t& a : at) a = first + draw(n);
      if (store.at(at[0], d) > store.at(at[1], d)) std::swap(at[0], at[1]);
      if (store.at(at[1], d) > store.at(at[2], d)) std::swap(at[1], at[2]);
      if (store.at(at[0], d) > store.at(at[1], d)) std::swap(at[0], at[1]);
      const Coord pivot = store.at(at[1], d);
      const std::size_t equal = PartitionRun(store, first, last, [&](std::size_t i) { return store.at(i, d) < pivot; });
      if (nth < equal) {
        last = equal;
        continue;
      }
      first = PartitionRun(store, equal, last, [&](std::size_t i) { return store.at(i, d) <= pivot; });
      if (nth < first) return;  // among the pivot's equals
    }
    for (std::size_t i = first + 1; i < last; ++i) {
      for (std::size_t j = i; j > first && store.at(j - 1, d) > store.at(j, d); --j) store.swap(j - 1, j);
    }
  }

  // SelectNth on `threads` threads: while the range is large, two values sampled a little below
  // and above the one sought fence a band that holds it, the range is partitioned about them on
  // all threads, and only the band is left to select from.
  void SelectNthShared(Store& store, std::size_t first, std::size_t nth, std::size_t last, int d,
                              unsigned threads) {
    constexpr std::size_t kSample = 1024, kFence = 16;
    std::uint64_t seed = 0xD1B54A32D192ED03u ^ last;
    while (last - first > (std::size_t{1} << 16)) {
      const std::size_t n = last - first;
      Coord sample[kSample];
      for (Coord& v : sample) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v = store.at(first + static_cast<std::size_t>((seed >> 33) % n), d);
      }
      std::sort(sample, sample + kSample);
      const std::size_t rank = (nth - first) * kSample / n;
      const Coord lo = sample[rank > kFence ? rank - kFence : 0];
      const Coord hi = sample[std::min(rank + kFence, kSample - 1)];
      const std::size_t band = Partition(store, first, last, threads, [&](std::size_t i) { return store.at(i, d) < lo; });
      if (nth < band) {
        last = band;
        continue;
      }
      const std::size_t above = Partition(store, band, last, threads, [&](std::size_t i) { return store.at(i, d) <= hi; });
      if (nth >= above) {
        first = above;
        continue;
      }
      if (lo == hi) return;  // all of the band alike
      if (band == first && above == last) break;  // few values, all in the band
      first = band;
      last = above;
    }
    SelectNth(store, first, nth, last, d);
  }

  // Moves the points [first, last) for which low(i) holds before the others, on `threads`
  // threads; returns where the others begin. Each thread partitions blocks of its own, and then
  // the others before the boundary change places with as many low ones after it.
  template <typename Low>
  std::size_t Partition(Store& store, std::size_t first, std::size_t last, unsigned threads, const Low& low) const {
    const std::size_t n = last - first;
    const std::size_t step = std::max<std::size_t>(n / (4 * std::size_t{threads}) + 1, std::size_t{1} << 14);
    const std::size_t blocks = (n + step - 1) / step;
    std::vector<std::size_t> splits(blocks);
    pool_->For(blocks, 1, [&](std::size_t b, std::size_t) {
      const std::size_t begin = first + b * step;
      splits[b] = PartitionRun(store, begin, std::min(begin + step, last), low);
    });
    std::size_t lows = 0;
    for (std::size_t b = 0; b < blocks; ++b) lows += splits[b] - (first + b * step);
    const std::size_t boundary = first + lows;
    // The runs of others before the boundary and of low ones after it, in order, and how many of
    // each come before each run.
    struct Run {
      std::size_t begin, end, before;
    };
    std::vector<Run> others, lows_after;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t begin = first + b * step, end = std::min(begin + step, last);
      if (splits[b] < std::min(end, boundary)) {
        others.push_back({splits[b], std::min(end, boundary), others.empty() ? 0 : others.back().before + (others.back().end - others.back().begin)});
      }
      if (std::max(begin, boundary) < splits[b]) {
        lows_after.push_back({std::max(begin, boundary), splits[b], lows_after.empty() ? 0 : lows_after.back().before + (lows_after.back().end - lows_after.back().begin)});
      }
    }
    const std::size_t misplaced = others.empty() ? 0 : others.back().before + (others.back().end - others.back().begin);
    // The j-th misplaced other changes places with the j-th misplaced low one.
    auto place = [](const std::vector<Run>& runs, std::size_t j) {
      const auto r = std::upper_bound(runs.begin(), runs.end(), j, [](std::size_t v, const Run& run) { return v < run.before; }) - 1;
      return std::pair{static_cast<std::size_t>(r - runs.begin()), r->begin + (j - r->before)};
    };
    pool_->For(misplaced, std::size_t{1} << 14, [&](std::size_t j, std::size_t j_end) {
      auto [o, oi] = place(others, j);
      auto [l, li] = place(lows_after, j);
      for (; j < j_end; ++j) {
        if (oi == others[o].end) oi = others[++o].begin;
        if (li == lows_after[l].end) li = lows_after[++l].begin;
        store.swap(oi++, li++);
      }
    });
    return boundary;
  }

  TaskPool* pool_ = nullptr;  // while it builds
  std::size_t count_ = 0;
  unsigned depth_ = 0;
  std::unique_ptr<Pair[]> pairs_;  // node k's box at place k + 1; place 0 unused
  bool ties_ = false;
  std::unique_ptr<std::uint64_t[]> firsts_;  // per inner node, when built
};

}  // namespace pointtool::spatial
