/*
 * Hands out steps of work through a stack of open groups guarded by mutex_. RunGroup pushes a
 * group, then runs steps from the top, its own or another's, until its own have ended; Serve does
 * so until the pool stops. Both turn to Await when no step is open.
 */
#include "platform/task_pool.h"

#include <thread>

namespace pointtool {

TaskPool::TaskPool(unsigned size) : size_(size) {
  open_.reserve(std::size_t{size} * 8 + 8);  // each thread waits on a few at most
}

void TaskPool::RunGroup(Group& group) {
  std::unique_lock<std::mutex> lock(mutex_);
  open_.push_back(&group);
  open_count_.store(open_.size(), std::memory_order_relaxed);
  if (sleeping_ > 0) wake_.notify_all();
  while (group.left > 0) {
    if (!RunOne(lock)) Await(lock, &group);
  }
  if (group.error) std::rethrow_exception(group.error);
}

bool TaskPool::RunOne(std::unique_lock<std::mutex>& lock) {
  if (open_.empty()) return false;
  Group& group = *open_.back();
  const std::size_t begin = group.next;
  group.next += group.step;
  // The group leaves the stack when its last step is handed out, not when it ends: count 10 and
  // step 4 begin at 0, 4 and 8, and the third sets next to 12.
  if (group.next >= group.count) {
    open_.pop_back();
    open_count_.store(open_.size(), std::memory_order_relaxed);
  }
  lock.unlock();
  std::exception_ptr error;
  try {
    group.run(group.work, begin, std::min(begin + group.step, group.count));
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !group.error) group.error = error;
  if (--group.left == 0) {
    done_count_.fetch_add(1, std::memory_order_relaxed);
    if (sleeping_ > 0) wake_.notify_all();
  }
  return true;
}

void TaskPool::Await(std::unique_lock<std::mutex>& lock, const Group* group) {
  const std::size_t done_before = done_count_.load(std::memory_order_relaxed);
  lock.unlock();
  for (int spin = 0; spin < 4000; ++spin) {
    if (open_count_.load(std::memory_order_relaxed) > 0 ||
        done_count_.load(std::memory_order_relaxed) != done_before) {
      break;
    }
    std::this_thread::yield();
  }
  lock.lock();
  // The atomics are only hints, so the state is checked again under the lock. Notifiers hold it
  // too, so no wake-up is lost before the wait; a spurious one sends the caller round its loop.
  if (!open_.empty() || (group != nullptr && group->left == 0) || stopped_) return;
  ++sleeping_;
  wake_.wait(lock);
  --sleeping_;
}

void TaskPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    if (!RunOne(lock)) Await(lock, nullptr);
  }
}

void TaskPool::StopServing() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  open_count_.store(1);  // wakes those awake
  wake_.notify_all();
}

}  // namespace pointtool
