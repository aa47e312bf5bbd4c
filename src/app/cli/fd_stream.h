// Standard input and output as stream buffers over their descriptors, for the command line,
// with what std::cin's and std::cout's lack: a read or write that has to wait (a terminal, a
// pipe, a full pipe) waits beside StopSignalFd() and gives up, failing with EINTR, once one of
// the stop signals has been caught; and a failure keeps its reason.
#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

#include "platform/error.h"

namespace pointtool {

// Reads `fd` in blocks; the end of the input or a failure is the end of the stream.
class FdInputBuffer final : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd);

  // Why the stream ended early: the system's reason, or EINTR once a stop signal has come. No
  // error at the end of the input.
  const Error& error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  const int fd_;
  std::vector<char> buffer_;
  Error error_;
};

// Writes into `fd` through a buffer of its own (64 KiB; a longer write goes straight through).
// Nothing is written until the buffer fills or the stream is flushed, and nothing at
// destruction: flush, and look at the stream's state. After the first failure every write fails
// at once, and the stream goes bad.
class FdOutputBuffer final : public std::streambuf {
 public:
  explicit FdOutputBuffer(int fd);

  // Why writing failed: the system's reason (EPIPE for a pipe without a reader, when SIGPIPE
  // does not end the process), or EINTR once a stop signal has come. No error while it writes.
  const Error& error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  // Writes `size` bytes of `data`, or fails, noting why.
  bool WriteAll(const char* data, std::size_t size);
  bool Drain();  // writes the buffered bytes

  const int fd_;
  // Writes wait on the descriptor first (it is no regular file); a pipe, a socket or a terminal
  // takes at most a pipe's atomic block at a time, which a write that has seen room for it does
  // not wait for, so that every wait happens where a stop signal ends it.
  bool waits_ = false;
  std::size_t most_ = 0;
  std::vector<char> buffer_;
  Error error_;
};

// Ends the process as a write into a pipe without a reader does by default: killed by SIGPIPE,
// even where that signal is ignored or blocked (as a parent may have left it).
[[noreturn]] void EndBySigpipe();

}  // namespace pointtool
