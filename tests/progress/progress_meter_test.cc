/*
 * Checks the clock text, the estimates made from a reading, and the meter that gathers reports
 * from working threads. A ProgressMeter adds up what Advance is given, passes it on to an outer
 * Progress if it has one, and hands out total, done and seconds through Read. Cancellation comes
 * from the meter itself or from the outer progress.
 */
#include "progress/progress_meter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace pointtool {
namespace {

TEST(ClockTextTest, ShowsMinutesAndSecondsAndHoursWhenNeeded) {
  struct Case {
    double seconds;
    const char* text;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Part seconds round up, so 59.5 carries into the minute as 1:00. 11229 is 3 * 3600 + 7 * 60 +
  // 9. Negative times show as zero, infinity and NaN as dashes, and huge values stop at 876000
  // hours.
  for (const Case& c : {Case{0, "0:00"}, Case{0.2, "0:01"}, Case{5, "0:05"}, Case{59.5, "1:00"},
                        Case{760, "12:40"}, Case{3599, "59:59"}, Case{3600, "1:00:00"},
                        Case{11229, "3:07:09"}, Case{-3, "0:00"}, Case{kInf, "--:--"},
                        Case{std::nan(""), "--:--"}, Case{1e300, "876000:00:00"}}) {
    EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
  }
}

TEST(ProgressReadingTest, EstimatesFromTheRateSoFar) {
  struct Case {
    ProgressMeter::Reading reading;
    double fraction, rate;
    std::optional<double> left;
  };
  // Readings are total, done, seconds. In the first, 250 / 2 gives a rate of 125, and the
  // remaining 750 / 125 gives 6 seconds. Work beyond the total caps the fraction at 1 but still
  // counts in the rate: 1200 / 8 = 150.
  for (const Case& c : {
           Case{{1000, 250, 2}, 0.25, 125, 6},    // a quarter in 2 s: 6 s to go
           Case{{1000, 1000, 8}, 1, 125, 0},      // done
           Case{{1000, 1200, 8}, 1, 150, 0},      // more than announced
           Case{{0, 5000, 2}, 0, 2500, std::nullopt},   // total unknown
           Case{{1000, 0, 2}, 0, 0, std::nullopt},      // nothing done yet
           Case{{1000, 10, 0}, 0.01, 0, std::nullopt},  // no time passed
       }) {
    EXPECT_DOUBLE_EQ(c.reading.Fraction(), c.fraction);
    EXPECT_DOUBLE_EQ(c.reading.Rate(), c.rate);
    EXPECT_EQ(c.reading.SecondsLeft(), c.left) << c.reading.done << " of " << c.reading.total;
  }
}

// Outer progress that remembers what it is told. The counters are mutable because Begin and
// Advance are const.
class Flag final : public Progress {
 public:
  bool Cancelled() const override { return set.load(); }
  void Begin(std::uint64_t total) const override { told_total = total; }
  void Advance(std::uint64_t units) const override { told_done += units; }
  std::atomic<bool> set{false};
  mutable std::atomic<std::uint64_t> told_total{0}, told_done{0};
};

TEST(ProgressMeterTest, PassesTheReportsOnToTheOuterProgress) {
  Flag outer;
  const ProgressMeter meter(outer);
  meter.Begin(50);
  meter.Advance(20);
  meter.Advance(5);
  EXPECT_EQ(outer.told_total, 50u);
  EXPECT_EQ(outer.told_done, 25u);
  EXPECT_EQ(meter.Read().done, 25u);
}

TEST(ProgressMeterTest, IsCancelledByItsOwnCancelOrByTheOuterProgress) {
  Flag outer;
  ProgressMeter by_outer(outer), by_cancel(outer);
  EXPECT_FALSE(by_outer.Cancelled());
  outer.set = true;
  EXPECT_TRUE(by_outer.Cancelled());
  // Cleared so that by_cancel, which shares this outer progress, can only be cancelled by its own
  // Cancel below.
  outer.set = false;
  EXPECT_FALSE(by_cancel.Cancelled());
  by_cancel.Cancel();
  EXPECT_TRUE(by_cancel.Cancelled());
}

TEST(ProgressMeterTest, AddsUpReportsFromManyThreads) {
  const ProgressMeter meter;
  const Progress& work = meter;  // as the work sees it
  work.Begin(8 * 100000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&work] {
      for (int i = 0; i < 100000; ++i) work.Advance(1);
    });
  }
  // Joining first makes the total exact: all 8 * 100000 single steps are in before Read.
  for (std::thread& thread : threads) thread.join();
  const ProgressMeter::Reading reading = meter.Read();
  EXPECT_EQ(reading.total, 800000u);
  EXPECT_EQ(reading.done, 800000u);
  EXPECT_GE(reading.seconds, 0);
}

}  // namespace
}  // namespace pointtool
