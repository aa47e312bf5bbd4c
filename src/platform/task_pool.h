// A pool of threads started once for a piece of work made of many small parallel passes, such
// as building an index: starting threads costs far more than most of the passes.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/parallel_for.h"

namespace pointtool {

// For() hands out steps of work to whichever thread of the pool is free, the caller's among
// them. A caller that waits for its steps to end runs others' steps meanwhile, so that work
// given out from within a step, or on fewer threads than asked for, still ends.
//
// Failures: an exception thrown by a step is rethrown by the For() that gave the step out, once
// all its steps have ended; an exception from the body of Run() is rethrown by Run() once the
// threads have stopped. When no thread can be started, the caller runs every step alone.
class TaskPool {
 public:
  // Runs body(pool) on this thread while up to threads - 1 more (0 taken as 1) serve the pool;
  // returns when body has returned and the threads have stopped.
  template <typename Body>
  static void Run(unsigned threads, const Body& body) {
    TaskPool pool(std::max(threads, 1u));
    ParallelFor(pool.size_, pool.size_, 1, [&pool, &body](std::size_t k, std::size_t) {
      if (k > 0) return pool.Serve();
      struct Stop {
        TaskPool& pool;
        ~Stop() { pool.StopServing(); }
      } stop{pool};
      body(pool);
    });
  }

  // The threads asked for, the caller's included: how many ways work is worth splitting.
  unsigned size() const { return size_; }

  // Runs work(begin, end) over [0, count) in steps of `step` (> 0); returns when every step has
  // run, rethrowing the first exception that one threw. Safe to call from within a step.
  template <typename Work>
  void For(std::size_t count, std::size_t step, const Work& work) {
    if (count == 0) return;
    Group group{&work, [](const void* w, std::size_t begin, std::size_t end) {
                  (*static_cast<const Work*>(w))(begin, end);
                }, count, step, 0, (count + step - 1) / step, nullptr};
    RunGroup(group);
  }

 private:
  // Steps of one For(), handed out in turn.
  struct Group {
    const void* work;
    void (*run)(const void*, std::size_t, std::size_t);
    std::size_t count, step;
    std::size_t next;  // the first step not handed out
    std::size_t left;  // steps not yet ended
    std::exception_ptr error;
  };

  explicit TaskPool(unsigned size);

  // Gives out the group's steps and runs steps until all of its own have ended.
  void RunGroup(Group& group);
  // Runs a step of the group given out last, with `lock` held but for the step itself; false
  // when no step is to be had.
  bool RunOne(std::unique_lock<std::mutex>& lock);
  // Waits, with `lock` held, for a step to be given out, for the group to end or for the pool to
  // stop: first a while awake, as the next step mostly comes within microseconds, then asleep.
  void Await(std::unique_lock<std::mutex>& lock, const Group* group);
  // What the threads but the caller's do until the pool stops.
  void Serve();
  void StopServing();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Group*> open_;  // groups with steps to hand out, the latest last
  bool stopped_ = false;
  unsigned size_ = 1;
  int sleeping_ = 0;  // threads waiting on wake_
  // Read without the lock while awake: how many groups are open, how many have ended.
  std::atomic<std::size_t> open_count_{0}, done_count_{0};
};

}  // namespace pointtool
