/*
 * Moves bytes between stream buffers and descriptors so that a wait can end on a stop signal.
 * Input, and output to anything but a regular file, waits in WaitFor, which polls the descriptor
 * beside the signal's. Each buffer keeps its first failure in error_ and from then on leaves its
 * descriptor alone. Output gathers until it fills or is flushed, when Drain sends it through
 * WriteAll.
 */
#include "app/cli/fd_stream.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/stop_signals.h"

namespace pointtool {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;

// Waits until `fd` is ready for `events` (or broken: the next call on it then says how). False,
// with `error` EINTR, once a stop signal has come, before or while waiting.
bool WaitFor(int fd, short events, Error& error) {
  while (true) {
    if (StopSignal() != 0) {
      error = ErrorFromErrno(EINTR);
      return false;
    }
    // The signal's pipe stays readable once one has come, so a signal caught just before the
    // poll ends it as well as one caught during it.
    pollfd fds[2] = {{fd, events, 0}, {StopSignalFd(), POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      error = LastError();
      return false;
    }
    // With both ready the signal wins: the loop goes back to the check at its top.
    if (n > 0 && fds[0].revents != 0 && fds[1].revents == 0) return true;
  }
}

}  // namespace

FdInputBuffer::FdInputBuffer(int fd) : fd_(fd), buffer_(kBlock) {}

FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (error_) return traits_type::eof();
  while (WaitFor(fd_, POLLIN, error_)) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    // The end of the input sets no error, so a later call would wait and read again.
    if (n == 0) return traits_type::eof();
    if (n > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
    if (errno != EINTR && errno != EAGAIN) {
      error_ = LastError();
      break;
    }
  }
  return traits_type::eof();
}

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd), buffer_(kBlock) {
  struct stat info {};
  // When fstat fails, the zeroed mode matches no file type: writes wait, and isatty alone decides
  // the limit.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) waits_ = true;
  if (waits_ && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(fd) == 1)) {
    most_ = PIPE_BUF;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdOutputBuffer::WriteAll(const char* data, std::size_t size) {
  if (error_) return false;
  while (size > 0) {
    // Regular files skip WaitFor, so this check is what stops a long write to one between calls.
    if (StopSignal() != 0) {
      error_ = ErrorFromErrno(EINTR);
      return false;
    }
    if (waits_ && !WaitFor(fd_, POLLOUT, error_)) return false;
    const ssize_t n = ::write(fd_, data, most_ != 0 ? std::min(size, most_) : size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error_ = LastError();
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FdOutputBuffer::Drain() {
  const bool written = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure; the unwritten bytes are dropped, and error_ makes
  // later writes fail.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // An eof argument asks for a flush alone, and not_eof reports success without storing a
  // character.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
  if (error_) return 0;
  const auto size = static_cast<std::size_t>(count);
  // With 65,000 bytes held, 536 are free, so 1,000 more drain the buffer first and are then
  // copied. A piece of 65,536 or more skips the copy, but only after the drain, which keeps the
  // bytes in order.
  if (size > static_cast<std::size_t>(epptr() - pptr())) {
    if (!Drain()) return 0;
    if (size >= buffer_.size()) return WriteAll(data, size) ? count : 0;
  }
  std::memcpy(pptr(), data, size);
  pbump(static_cast<int>(size));
  return count;
}

int FdOutputBuffer::sync() { return Drain() ? 0 : -1; }

void EndBySigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // Unblocking comes after the default action is restored and before raise: a blocked signal would
  // merely stay pending, and an ignored one would be lost.
  pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // not reached: the signal's default action ends the process
}

}  // namespace pointtool
