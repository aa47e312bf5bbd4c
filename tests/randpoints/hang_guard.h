// For a test of work that must give up by itself (cancelled while blocked on a pipe): should it
// not, the guard unblocks it after a while, so that the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace pointtool::testing {

// Runs `unblock` on a thread of its own unless Release() comes within `limit`.
class HangGuard {
 public:
  HangGuard(std::chrono::seconds limit, std::function<void()> unblock)
      : thread_([this, limit, unblock = std::move(unblock)] {
          {
            std::unique_lock<std::mutex> lock(mutex_);
            if (released_.wait_for(lock, limit, [this] { return release_; })) return;
          }
          fired_ = true;
          unblock();
        }) {}
  ~HangGuard() { Release(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // Ends the guard, after `unblock` has run to its end if it had to run. Whether it had to.
  bool Release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool fired_ = false;  // the guard's thread's until it is joined
  std::thread thread_;  // last: it uses the members above
};

// Reads `fd` to its end (every writer gone), waiting for it as long as that takes.
inline void ReadToEnd(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buffer[1 << 16];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno != EINTR) return;
  }
}

}  // namespace pointtool::testing
