// Ranges of a file read on several threads, whose results are put together in file order.
#pragma once

#include <atomic>
#include <cstdint>

namespace pointtool {

// What the ranges of a file read in parallel share: the first range, in file order, known to have
// ended in a failure. Nothing after it can change the outcome of a reading from the first line to
// the last, so the later ranges stop on seeing it.
class FirstFailedRange {
 public:
  // For `ranges` ranges, none failed yet.
  explicit FirstFailedRange(std::uint64_t ranges) : index_(ranges) {}
  // Range `range` ended in a failure.
  void Note(std::uint64_t range) {
    std::uint64_t now = index_.load(std::memory_order_relaxed);
    while (range < now && !index_.compare_exchange_weak(now, range, std::memory_order_relaxed)) {
    }
  }
  // Whether a range before `range` ended in a failure.
  bool Before(std::uint64_t range) const {
    return index_.load(std::memory_order_relaxed) < range;
  }

 private:
  std::atomic<std::uint64_t> index_;
};

}  // namespace pointtool
