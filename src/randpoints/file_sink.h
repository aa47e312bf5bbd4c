// The OS side of writing a long file: bytes written in order through an Env, several buffers in
// one call, while the system is asked to put the earlier bytes on the disk, so that the final
// fsync has little left to wait for. Into anything but a regular file (a pipe, a device) the
// bytes go as into a stream whose reader may stall: no write waits without end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

class FileSink {
 public:
  // The most buffers that one Write() takes.
  static constexpr std::size_t kMaxParts = 8;

  // Writes to `fd` from its current position. `threaded`: a thread of its own, when one can be
  // started, asks for the writeback of each step and then flushes the file (fsync), so that the
  // disk's own cache empties while the writer goes on: on a virtual disk the flush at the end
  // would otherwise wait for all of the file at once. Otherwise the writer's thread only asks
  // for the writeback, which costs no wait. Neither is done for anything but a regular file (a
  // pipe, a device): such a thing has no disk to empty, and a device may fail every fsync (as
  // /dev/null does, with EINVAL). Never throws.
  //
  // Before each write a stream (anything but a regular file) is waited on with poll() in
  // slices of kWaitSliceMs, `progress` polled before each slice; a pipe or a socket then takes
  // at most PIPE_BUF bytes a write, which it takes without waiting once poll() has seen room. So
  // a reader that stops reading holds the writer up only until `progress` is cancelled, also by
  // a signal that comes just before a wait. EAGAIN (a descriptor with O_NONBLOCK) waits again.
  // A device takes as much a write as a file, after its wait: /dev/null and its like never
  // wait, and a terminal that does is ended by a signal on the writing thread.
  FileSink(int fd, bool threaded, Env& env, const Progress& progress = NoProgress());
  ~FileSink();  // ends the writeback thread; the descriptor stays open
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Writes `parts[0]` to `parts[n - 1]` (n <= kMaxParts), whole and in order, retrying after
  // signals, short writes and, for a stream, EAGAIN. Returns the system's reason when a write
  // fails, the bytes before the failing write in the file then; or, writing nothing, when a
  // flush of the thread's failed; or kCancelled when `progress` was cancelled while a stream's
  // bytes were being written, some of them written then.
  Error Write(const std::string_view* parts, std::size_t n);

  // The longest wait for a stream before `progress` is polled again.
  static constexpr int kWaitSliceMs = 50;

  // Ends the writeback thread, and returns the first failure of its flushes, if any. Since the
  // system reports a lost write to one flush only, such a failure must not be dropped: the file
  // is incomplete on the disk, whatever a later fsync says.
  Error Finish();

 private:
  static constexpr std::uint64_t kStep = 8 << 20;  // bytes per writeback request

  // The file's bytes from its first position up to `end` have been written.
  void Written(std::uint64_t end);
  // One step of a stream's write: waits for room, then writes from `parts[0]` to
  // `parts[count - 1]` as much as it may take at once.
  Error WriteToStream(const iovec* parts, int count, std::size_t& wrote);
  void RunWriteback();
  void EndThread();

  Env& env_;
  const int fd_;
  const Progress& progress_;
  bool stream_ = false;          // not a regular file: waited on before each write
  std::size_t stream_most_ = 0;  // the most bytes a stream's write takes; 0 for no limit
  bool positioned_ = false;  // a regular file with a position, so writeback makes sense
  std::uint64_t start_ = 0;  // the position at construction
  std::uint64_t end_ = 0;    // the position after the bytes written
  std::uint64_t asked_ = 0;  // the writer's: the end last asked for
  std::atomic<std::uint64_t> requested_{0};
  std::atomic<std::uint32_t> bell_{0};
  std::atomic<bool> quit_{false};
  Error flush_error_;                      // the thread's, set once before `flush_failed_`
  std::atomic<bool> flush_failed_{false};
  std::thread thread_;
};

}  // namespace pointtool
