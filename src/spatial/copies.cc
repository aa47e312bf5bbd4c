#include "spatial/copies.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <numeric>

#include "platform/task_pool.h"
#include "spatial/split_mix.h"

namespace pointtool::spatial {
namespace {

// Records one thread takes at a time.
constexpr std::size_t kStep = std::size_t{1} << 14;

std::uint64_t HashOf(const Point& p) {
  return SplitMix64(std::bit_cast<std::uint64_t>(p.x) ^ SplitMix64(std::bit_cast<std::uint64_t>(p.y)));
}

bool SameBits(const Point& a, const Point& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// An open-addressing table of the records' points, shared by all threads: each slot holds
// j + 1 of the first record j of its point, 0 when empty; at most half the slots are taken.
class FirstOfPoint {
 public:
  // Cleared a stretch on each thread, which takes in the fresh pages far faster than faults from
  // all threads at random.
  FirstOfPoint(const std::vector<Point>& points, const std::vector<std::uint32_t>& ids, TaskPool& pool)
      : points_(points), ids_(ids), mask_(std::bit_ceil(std::max<std::size_t>(2 * ids.size(), 2)) - 1),
        slots_(new std::uint32_t[mask_ + 1]) {
    pool.For(mask_ + 1, kStep * 8, [this](std::size_t first, std::size_t last) {
      std::fill(slots_.get() + first, slots_.get() + last, 0);
    });
  }

  // Enters record j, keeping in its point's slot the least j of the point; returns whether the
  // point was there already.
  bool Enter(std::size_t j) {
    const Point& p = At(j);
    const std::uint32_t mine = static_cast<std::uint32_t>(j + 1);
    for (std::size_t s = HashOf(p) & mask_;; s = (s + 1) & mask_) {
      const std::atomic_ref<std::uint32_t> slot(slots_[s]);
      std::uint32_t held = slot.load(std::memory_order_relaxed);
      if (held == 0 && slot.compare_exchange_strong(held, mine, std::memory_order_relaxed)) return false;
      if (!SameBits(At(held - 1), p)) continue;  // another point's, or taken by one since read
      while (held > mine && !slot.compare_exchange_weak(held, mine, std::memory_order_relaxed)) {
      }
      return true;
    }
  }

  // The first record of record j's point, once every record is entered.
  std::uint32_t First(std::size_t j) const {
    const Point& p = At(j);
    std::size_t s = HashOf(p) & mask_;
    while (!SameBits(At(slots_[s] - 1), p)) s = (s + 1) & mask_;
    return slots_[s] - 1;
  }

  // Fetches the slot of record j ahead of its use.
  void Prefetch(std::size_t j) const { __builtin_prefetch(&slots_[HashOf(At(j)) & mask_]); }

 private:
  const Point& At(std::size_t j) const { return points_[ids_[j]]; }

  const std::vector<Point>& points_;
  const std::vector<std::uint32_t>& ids_;
  const std::size_t mask_;
  std::unique_ptr<std::uint32_t[]> slots_;
};

// Runs one(j) over [first, last), the slots of the records a little ahead fetched meanwhile.
template <typename One>
void Ahead(const FirstOfPoint& table, std::size_t first, std::size_t last, const One& one) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t j = first; j < last; ++j) {
    if (j + kAhead < last) table.Prefetch(j + kAhead);
    one(j);
  }
}

}  // namespace

CopyGroups::CopyGroups(const std::vector<Point>& points, std::vector<std::uint32_t> ids, unsigned threads) {
  const std::size_t n = ids.size();
  std::atomic<bool> copies{false};
  std::vector<std::uint32_t> first_of;
  TaskPool::Run(threads, [&](TaskPool& pool) {
    FirstOfPoint table(points, ids, pool);
    // Told once a stretch: where most records meet their point, a store for each from every
    // thread would pass the flag's cache line to and fro.
    pool.For(n, kStep, [&](std::size_t first, std::size_t last) {
      bool met = false;
      Ahead(table, first, last, [&](std::size_t j) { met |= table.Enter(j); });
      if (met) copies.store(true, std::memory_order_relaxed);
    });
    if (!copies.load()) return;
    first_of.resize(n);
    pool.For(n, kStep, [&](std::size_t first, std::size_t last) {
      Ahead(table, first, last, [&](std::size_t j) { first_of[j] = table.First(j); });
    });
  });
  if (first_of.empty()) {  // every record a point of its own, as mostly
    records_ = std::move(ids);
    return;
  }
  // The points numbered in the order of their first records; their records counted, then placed
  // in file order. first_of becomes each record's point.
  std::uint32_t groups = 0;
  for (std::size_t j = 0; j < n; ++j) first_of[j] = first_of[j] == j ? groups++ : first_of[first_of[j]];
  begin_.assign(std::size_t{groups} + 1, 0);
  for (const std::uint32_t g : first_of) ++begin_[g + 1];
  std::partial_sum(begin_.begin(), begin_.end(), begin_.begin());
  records_.resize(n);
  std::vector<std::uint32_t> next(begin_.begin(), begin_.end() - 1);
  for (std::size_t j = 0; j < n; ++j) records_[next[first_of[j]]++] = ids[j];
}

}  // namespace pointtool::spatial
