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

// Runs work(first, last) over [0, count) in steps of `step` on up to `threads` threads, the
// caller's among them; fewer when no more threads are to be had. The first exception thrown
// (out of memory, a failed read) stops the others' taking of work and is rethrown once all have
// stopped.
template <typename Work>
void ParallelFor(unsigned threads, std::size_t count, std::size_t step, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto run = [&]() noexcept {
    try {
      for (std::size_t i = next.fetch_add(step); i < count; i = next.fetch_add(step)) {
        work(i, std::min(i + step, count));
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, (count + step - 1) / step);
  try {
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(run);
  } catch (const std::exception&) {
    // No more threads to be had: those running, and this one, share the work.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace pointtool
