// A Progress that a test cancels at a chosen moment of the work.
#pragma once

#include <atomic>

#include "progress/progress.h"

namespace pointtool::testing {

// Cancelled from its `at`-th poll on (from the first when `at` <= 1).
class CancelAtPoll final : public Progress {
 public:
  explicit CancelAtPoll(int at) : at_(at) {}
  bool Cancelled() const override { return polls_.fetch_add(1) + 1 >= at_; }
  int polls() const { return polls_.load(); }

 private:
  const int at_;
  mutable std::atomic<int> polls_{0};
};

}  // namespace pointtool::testing
