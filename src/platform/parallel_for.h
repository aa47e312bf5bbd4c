// Work spread over threads, the caller's among them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pointtool {

// Runs work(state, first, last) over [0, count) in steps of `step` on up to `threads` threads,
// the caller's among them; fewer when no more threads are to be had. Each thread first makes
// state of its own with make_state() (a buffer, say, that it reuses for every step it takes) and
// then takes steps in turn. A thread whose make_state() throws takes no step and leaves the work
// to the others; only when no thread could make its state is the first such exception rethrown.
// The first exception that work throws stops the others' taking of work and is rethrown once
// all have stopped.
template <typename MakeState, typename Work>
void ParallelFor(unsigned threads, std::size_t count, std::size_t step,
                 const MakeState& make_state, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> any_state{false};
  std::exception_ptr error, state_error;
  std::mutex error_mutex;
  auto keep = [&error_mutex](std::exception_ptr& first) {
    const std::lock_guard<std::mutex> lock(error_mutex);
    if (!first) first = std::current_exception();
  };
  auto run = [&]() noexcept {
    try {
      auto state = make_state();
      any_state = true;
      try {
        for (std::size_t i = next.fetch_add(step); i < count; i = next.fetch_add(step)) {
          work(state, i, std::min(i + step, count));
        }
      } catch (...) {
        keep(error);
        next = count;
      }
    } catch (...) {
      keep(state_error);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, (count + step - 1) / step);
  try {
    helpers.reserve(wanted);
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(run);
  } catch (const std::exception&) {
    // No more threads to be had: those running, and this one, share the work.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
  if (!any_state && state_error) std::rethrow_exception(state_error);
}

// The same for work that needs no state of its own: work(first, last).
template <typename Work>
void ParallelFor(unsigned threads, std::size_t count, std::size_t step, const Work& work) {
  struct NoState {};
  ParallelFor(
      threads, count, step, [] { return NoState{}; },
      [&work](NoState&, std::size_t first, std::size_t last) { work(first, last); });
}

}  // namespace pointtool
