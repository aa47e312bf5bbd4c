// The K-nearest index's former k-d tree, kept as the baseline of the spread bench.
// A k-d tree over points that it holds in its own order: a complete binary tree, node k's
// children 2k + 1 and 2k + 2, each node a run of the points and the box of them, built on many
// threads. A search offers the caller every point within a bound that the caller tightens as it
// goes. Boxes bound their points exactly, and the distances to a box and to a point round alike,
// so the search passes over no point whose computed squared distance is within the bound: the
// caller's margins are its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/parallel_for.h"

namespace pointtool::baseline_kd {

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

template <typename Coord, int kDims>
struct Box {
  Coord lo[kDims], hi[kDims];
};

template <typename Store>
class Tree {
 public:
  using Coord = typename Store::Coord;
  static constexpr int kDims = Store::kDims;
  using Box = baseline_kd::Box<Coord, kDims>;

  Tree() = default;

  // Reorders the points of `store` into the tree's order and builds it, on up to `threads`
  // threads, with at most `leaf_points` (> 0) points a leaf and more than half as many, but in a
  // tree of one leaf. Holds a box per node: 2 sizeof(Box) / (0.75 leaf_points) bytes a point,
  // about.
  void Build(Store& store, unsigned threads, std::size_t leaf_points) {
    count_ = store.size();
    depth_ = 0;
    while (((count_ + (std::size_t{1} << depth_) - 1) >> depth_) > leaf_points) ++depth_;
    pairs_.reset(new Pair[std::size_t{1} << depth_]);
    if (count_ == 0) return;
    box(0) = BoxOf(store, 0, count_);
    threads = std::max(threads, 1u);
    // The top levels a node at a time, their nodes shared among the threads, until there are
    // enough for each thread to build whole subtrees.
    unsigned top = 0;
    while (top < depth_ && (std::size_t{1} << top) < std::size_t{4} * threads && (count_ >> top) > (1u << 16)) ++top;
    for (unsigned level = 0; level < top; ++level) {
      const std::size_t first = (std::size_t{1} << level) - 1;
      ParallelFor(threads, std::size_t{1} << level, 1, [&](std::size_t k, std::size_t) {
        Split(store, static_cast<std::uint32_t>(first + k), level, threads >> level);
      });
    }
    const std::size_t first = (std::size_t{1} << top) - 1;
    ParallelFor(threads, std::size_t{1} << top, 1, [&](std::size_t k, std::size_t) {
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
        const auto [first, last] = tree.RangeOf(node, level);
        for (std::size_t i = first; i < last; ++i) {
          const double sq = distance.Of(i);
          if (sq <= bound) bound = offer(i, sq);
        }
        return;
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
    box(2 * node + 1) = BoxOf(store, first, mid);
    box(2 * node + 2) = BoxOf(store, mid, last);
  }

  // The subtree of `node` at `level`, depth first.
  void BuildBelow(Store& store, std::uint32_t node, unsigned level) {
    if (level == depth_) return;
    Split(store, node, level);
    BuildBelow(store, 2 * node + 1, level + 1);
    BuildBelow(store, 2 * node + 2, level + 1);
  }

  // Moves the points [first, last) so that none before `nth` has a greater coordinate `d` than
  // the one at nth, and none after it a less: std::nth_element over all that the store keeps
  // per point. Hoare's partition about a median of three, which splits runs of equal values in
  // the middle; the three are taken from about the range, so that no order of the points given
  // makes it choose badly time after time.
  static void SelectNth(Store& store, std::size_t first, std::size_t nth, std::size_t last, int d) {
    std::uint64_t seed = 0x9E3779B97F4A7C15u ^ last;
    while (last - first > 16) {
      const std::size_t n = last - first;
      std::size_t at[3];
      for (std::size_t& a : at) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        a = first + static_cast<std::size_t>((seed >> 33) % n);
      }
      if (store.at(at[0], d) > store.at(at[1], d)) std::swap(at[0], at[1]);
      if (store.at(at[1], d) > store.at(at[2], d)) std::swap(at[1], at[2]);
      if (store.at(at[0], d) > store.at(at[1], d)) std::swap(at[0], at[1]);
      store.swap(first, at[1]);
      const Coord pivot = store.at(first, d);
      // [first, j] at most the pivot, (j, last) at least; first <= j < last - 1.
      std::size_t i = first - 1, j = last;
      for (;;) {
        do ++i; while (store.at(i, d) < pivot);
        do --j; while (store.at(j, d) > pivot);
        if (i >= j) break;
        store.swap(i, j);
      }
      if (nth <= j) {
        last = j + 1;
      } else {
        first = j + 1;
      }
    }
    for (std::size_t i = first + 1; i < last; ++i) {
      for (std::size_t j = i; j > first && store.at(j - 1, d) > store.at(j, d); --j) store.swap(j - 1, j);
    }
  }

  // SelectNth on `threads` threads: while the range is large, two values sampled a little below
  // and above the one sought fence a band that holds it, the range is partitioned about them on
  // all threads, and only the band is left to select from.
  static void SelectNthShared(Store& store, std::size_t first, std::size_t nth, std::size_t last, int d,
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
  static std::size_t Partition(Store& store, std::size_t first, std::size_t last, unsigned threads, const Low& low) {
    const std::size_t n = last - first;
    const std::size_t step = std::max<std::size_t>(n / (4 * std::size_t{threads}) + 1, std::size_t{1} << 14);
    const std::size_t blocks = (n + step - 1) / step;
    std::vector<std::size_t> splits(blocks);
    ParallelFor(threads, blocks, 1, [&](std::size_t b, std::size_t) {
      std::size_t i = first + b * step, j = std::min(i + step, last);
      for (;;) {
        while (i < j && low(i)) ++i;
        while (i < j && !low(j - 1)) --j;
        if (i >= j) break;
        store.swap(i, j - 1);
        ++i;
        --j;
      }
      splits[b] = i;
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
    ParallelFor(threads, misplaced, std::size_t{1} << 14, [&](std::size_t j, std::size_t j_end) {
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

  std::size_t count_ = 0;
  unsigned depth_ = 0;
  std::unique_ptr<Pair[]> pairs_;  // node k's box at place k + 1; place 0 unused
};

}  // namespace pointtool::baseline_kd
