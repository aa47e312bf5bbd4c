#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pointtool {
namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only use lock-free atomics");
// The pipe's two ends; the handler writes into the second.
int wake[2] = {-1, -1};

extern "C" void NoteStopSignal(int signal) {
  const int saved_errno = errno;  // the interrupted code may be about to read it
  int none = 0;
  caught.compare_exchange_strong(none, signal);
  // Non-blocking: with the pipe full (signals in a burst) the byte is dropped, never waited for.
  [[maybe_unused]] const ssize_t ignored = write(wake[1], "", 1);
  errno = saved_errno;
}

class SignalProgress final : public Progress {
 public:
  bool Cancelled() const override { return caught.load(std::memory_order_relaxed) != 0; }
};

}  // namespace

Error CatchStopSignals() {
  if (wake[0] < 0 && pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    return LastError();
  }
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  // No SA_RESTART: a read or write blocked on a terminal or a pipe must return to be abandoned.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigaction(signal, &action, nullptr) != 0) return LastError();
  }
  return {};
}

int StopSignal() { return caught.load(); }

int StopSignalFd() { return wake[0]; }

const Progress& StopSignalProgress() {
  static const SignalProgress progress;
  return progress;
}

}  // namespace pointtool
