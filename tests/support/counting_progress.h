// A Progress that keeps what long work reports to it, for tests of the reporting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "progress/progress.h"

namespace pointtool::testing {

class CountingProgress final : public Progress {
 public:
  // `on_advance`, when given, runs after each report with the units done so far, on the
  // reporting thread.
  explicit CountingProgress(std::function<void(std::uint64_t done)> on_advance = {})
      : on_advance_(std::move(on_advance)) {}

  bool Cancelled() const override { return false; }
  void Begin(std::uint64_t total) const override {
    if (begins_++ == 0) total_ = total;
  }
  void Advance(std::uint64_t units) const override {
    if (begins_.load() == 0) advanced_before_begin_ = true;
    calls_++;
    const std::uint64_t done = done_ += units;
    if (on_advance_) on_advance_(done);
  }

  int begins() const { return begins_.load(); }
  std::uint64_t total() const { return total_.load(); }  // of the first Begin
  std::uint64_t done() const { return done_.load(); }
  std::uint64_t calls() const { return calls_.load(); }
  bool advanced_before_begin() const { return advanced_before_begin_.load(); }

 private:
  const std::function<void(std::uint64_t)> on_advance_;
  mutable std::atomic<int> begins_{0};
  mutable std::atomic<std::uint64_t> total_{0}, done_{0}, calls_{0};
  mutable std::atomic<bool> advanced_before_begin_{false};
};

}  // namespace pointtool::testing
