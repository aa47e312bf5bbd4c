// The Progress that a front end hands to long work in order to show how far it has got and to
// cancel it: counts what the work reports, and tells the time since it began.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "progress/progress.h"

namespace pointtool {

class ProgressMeter final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // What has been reported by a moment: the total (0 while unknown), the units done and the
  // time since the meter was made.
  struct Reading {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    double seconds = 0;

    // done / total in [0, 1]; 0 while the total is unknown.
    double Fraction() const;
    // Units per second so far; 0 before any time has passed.
    double Rate() const;
    // The time the rest takes at the rate so far; none while the total or the rate is unknown.
    std::optional<double> SecondsLeft() const;
  };

  // The work is cancelled by Cancel() and also once `outer` is cancelled (a stop signal, say);
  // every report is passed on to `outer` too, after it is counted. `outer` must outlive the
  // meter. The clock starts now.
  explicit ProgressMeter(const Progress& outer = NoProgress());

  bool Cancelled() const override;
  void Begin(std::uint64_t total) const override;
  void Advance(std::uint64_t units) const override;

  // Asks the work to stop; from any thread. Cancelled() is true from now on.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

  // The reports so far; from any thread.
  Reading Read() const;

 private:
  const Progress& outer_;
  const Clock::time_point start_;
  std::atomic<bool> cancelled_{false};
  // Written by the work through the const interface it is given.
  mutable std::atomic<std::uint64_t> total_{0};
  mutable std::atomic<std::uint64_t> done_{0};
};

// A duration as a clock shows it, rounded up to whole seconds: "0:05", "12:40", "3:07:09".
// Negative or not finite: "0:00" and "--:--" (no estimate).
std::string ClockText(double seconds);

}  // namespace pointtool
