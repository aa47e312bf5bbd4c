// The OS side of writing a long file: bytes written in order through an Env, several buffers in
// one call, while the system is asked to start putting the earlier bytes on the disk, so that
// the final fsync has little left to wait for.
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

  // Writes to `fd` from its current position. `threaded`: the writeback requests, which can
  // block for milliseconds, go to a thread of their own when one can be started, so that they
  // do not hold up the writer; otherwise they are made on the writer's thread. No writeback is
  // asked for a descriptor without a position (a pipe). Never throws.
  FileSink(int fd, bool threaded, Env& env = DefaultEnv());
  ~FileSink();  // ends the writeback thread; the descriptor stays open
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Writes `parts[0]` to `parts[n - 1]` (n <= kMaxParts), whole and in order, retrying after
  // signals and short writes. Returns the system's reason when a write fails; the bytes before
  // the failing write are in the file then.
  Error Write(const std::string_view* parts, std::size_t n);

 private:
  static constexpr std::uint64_t kStep = 8 << 20;  // bytes per writeback request

  // The file's bytes from its first position up to `end` have been written.
  void Written(std::uint64_t end);
  void RunWriteback();

  Env& env_;
  const int fd_;
  bool positioned_ = false;  // the descriptor has a position, so writeback makes sense
  std::uint64_t start_ = 0;  // the position at construction
  std::uint64_t end_ = 0;    // the position after the bytes written
  std::uint64_t asked_ = 0;  // the writer's: the end last asked for
  std::atomic<std::uint64_t> requested_{0};
  std::atomic<std::uint32_t> bell_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace pointtool
