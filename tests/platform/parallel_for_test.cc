/*
 * Runs ParallelFor on real threads with lambdas that record what they see in atomics, because
 * several threads may call them at once. A state maker gives each participating thread its own
 * state, which the work then receives with a range from first up to but not including last. The
 * tests read the atomics only after ParallelFor has returned.
 */
#include "platform/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pointtool {
namespace {

struct Spread {
  unsigned threads;
  std::size_t count;
  std::size_t step;
};

TEST(ParallelForTest, DoesEveryStepOnceWithTheStateOfItsThread) {
  for (const Spread& s : {Spread{1, 10, 1}, Spread{4, 10, 3}, Spread{8, 3, 1}, Spread{3, 0, 2},
                          Spread{16, 1000, 7}}) {
    std::vector<std::atomic<int>> done(s.count);
    std::atomic<int> states{0};
    std::atomic<bool> foreign{false};
    ParallelFor(
        s.threads, s.count, s.step,
        [&] {
          ++states;
          return std::this_thread::get_id();
        },
        [&](std::thread::id& owner, std::size_t first, std::size_t last) {
          if (owner != std::this_thread::get_id()) foreign = true;
          // Only an upper bound, since a range may fall short: 10 items in steps of 3 cannot split
          // evenly.
          EXPECT_LE(last - first, s.step);
          for (std::size_t i = first; i < last; ++i) ++done[i];
        });
    for (std::size_t i = 0; i < s.count; ++i) ASSERT_EQ(done[i], 1) << i;
    EXPECT_FALSE(foreign);
    // Holds for a count of 0 too: the state is made at least once even with no work.
    EXPECT_GE(states, 1);
    EXPECT_LE(states, static_cast<int>(s.threads));
  }
}

TEST(ParallelForTest, LeavesTheWorkToThreadsThatHaveTheirState) {
  // All but the first thread to ask are refused their state: it does every step alone.
  std::atomic<int> asked{0};
  std::vector<std::atomic<int>> done(100);
  ParallelFor(
      4, done.size(), 1,
      [&] {
        // The post-increment hands 0 to exactly one caller, whichever thread comes first.
        if (asked++ > 0) throw std::bad_alloc();
        return 0;
      },
      [&](int&, std::size_t first, std::size_t) { ++done[first]; });
  for (const std::atomic<int>& d : done) ASSERT_EQ(d, 1);

  // None has its state: the failure comes out.
  EXPECT_THROW(ParallelFor(
                   4, 100, 1, []() -> int { throw std::bad_alloc(); },
                   [](int&, std::size_t, std::size_t) {}),
               std::bad_alloc);
}

TEST(ParallelForTest, PassesOnTheFailureOfTheWork) {
  // This form has no state maker, so the work takes only its range.
  EXPECT_THROW(ParallelFor(4, 1000, 1,
                           [](std::size_t first, std::size_t) {
                             if (first == 10) throw std::runtime_error("step 10");
                           }),
               std::runtime_error);
}

}  // namespace
}  // namespace pointtool
