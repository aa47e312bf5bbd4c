// The OS side of writing a long file: bytes written in order through an Env, several buffers in
// one call, while the system is asked to put the earlier bytes on the disk, so that the final
// fsync has little left to wait for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "platform/env.h"
#include "platform/error.h"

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
  FileSink(int fd, bool threaded, Env& env = DefaultEnv());
  ~FileSink();  // ends the writeback thread; the descriptor stays open
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Writes `parts[0]` to `parts[n - 1]` (n <= kMaxParts), whole and in order, retrying after
  // signals and short writes. Returns the system's reason when a write fails, the bytes before
  // the failing write in the file then; or, writing nothing, when a flush of the thread's failed.
  Error Write(const std::string_view* parts, std::size_t n);

  // Ends the writeback thread, and returns the first failure of its flushes, if any. Since the
  // system reports a lost write to one flush only, such a failure must not be dropped: the file
  // is incomplete on the disk, whatever a later fsync says.
  Error Finish();

 private:
  static constexpr std::uint64_t kStep = 8 << 20;  // bytes per writeback request

  // The file's bytes from its first position up to `end` have been written.
  void Written(std::uint64_t end);
  void RunWriteback();
  void EndThread();

  Env& env_;
  const int fd_;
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
